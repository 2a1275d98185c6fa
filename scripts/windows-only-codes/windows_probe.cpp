// Writes what MultiByteToWideChar gives for every byte of a code page and, after each lead byte,
// for every second byte (followed by "A", to see how many bytes a pair takes).
// Usage: windows_probe.exe CODEPAGE OUTFILE
#include <windows.h>
#include <cstdio>
#include <vector>
// For a code page: per byte b, per trail t: decode [b t] -> units; write as text lines
int main(int argc, char** argv) {
  UINT cp = atoi(argv[1]);
  FILE* f = fopen(argv[2], "wb");
  CPINFOEXW info{};
  GetCPInfoExW(cp, 0, &info);
  fprintf(f, "max %u default %04X\n", info.MaxCharSize, info.UnicodeDefaultChar);
  for (int b = 0; b < 256; ++b) {
    char in1[1] = {(char)b};
    wchar_t out[8];
    int n = MultiByteToWideChar(cp, 0, in1, 1, out, 8);
    fprintf(f, "S %02X %d", b, n);
    for (int k = 0; k < n; ++k) fprintf(f, " %04X", out[k]);
    fprintf(f, " lead %d\n", IsDBCSLeadByteEx(cp, b));
    if (IsDBCSLeadByteEx(cp, b)) {
      for (int t = 0; t < 256; ++t) {
        char in[3] = {(char)b, (char)t, 'A'};
        int m = MultiByteToWideChar(cp, 0, in, 3, out, 8);
        fprintf(f, "P %02X%02X %d", b, t, m);
        for (int k = 0; k < m; ++k) fprintf(f, " %04X", out[k]);
        fprintf(f, "\n");
      }
    }
  }
  fclose(f);
}
