// Writes what iconv gives for every byte and pair of a double-byte code page, in the form of
// windows_probe: lead bytes as Windows has them; a pair without a character is the default one.
// Usage: iconv_probe CODEPAGE ICONV-NAME OUTFILE
#include <iconv.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
std::vector<unsigned short> conv(iconv_t cd, const char* in, size_t n, bool& ok) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[32];
  char* ip = (char*)in;
  size_t il = n;
  char* op = out;
  size_t ol = sizeof out;
  ok = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && iconv(cd, nullptr, nullptr, &op, &ol) != (size_t)-1;
  std::vector<unsigned short> r;
  for (char* p = out; p < op; p += 2) r.push_back((unsigned char)p[0] | ((unsigned char)p[1] << 8));
  return r;
}
bool lead(int cp, int b) {
  if (cp == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return b >= 0x81 && b <= 0xFE;
}
int main(int argc, char** argv) {
  int cp = atoi(argv[1]);
  iconv_t cd = iconv_open("UTF-16LE", argv[2]);
  unsigned def = cp == 932 ? 0x30FB : 0x3F;
  FILE* f = fopen(argv[3], "wb");
  for (int b = 0; b < 256; ++b) {
    bool ok;
    char in1[1] = {(char)b};
    auto r = conv(cd, in1, 1, ok);
    if (lead(cp, b)) {
      fprintf(f, "S %02X 1 %04X lead 1\n", b, def);
    } else if (ok && r.size() == 1)
      fprintf(f, "S %02X 1 %04X lead 0\n", b, r[0]);
    else
      fprintf(f, "S %02X X lead 0\n", b);
    if (lead(cp, b))
      for (int t = 0; t < 256; ++t) {
        if (t == 0) {
          fprintf(f, "P %02X%02X 3 %04X 0000 0041\n", b, t, def);
          continue;
        }
        char in[2] = {(char)b, (char)t};
        auto q = conv(cd, in, 2, ok);
        if (ok && q.size() == 1)
          fprintf(f, "P %02X%02X 2 %04X 0041\n", b, t, q[0]);
        else
          fprintf(f, "P %02X%02X 2 %04X 0041\n", b, t, def);
      }
  }
}
