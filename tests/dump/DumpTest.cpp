// tvldump end to end: the built binary on logs made by the test writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "LocaleTexts.h"
#include "LogWriter.h"
#include "SampleLog.h"
#include "VariedLogs.h"
#include "tvl/Utf.h"
#include "tvl/Version.h"

namespace tvl {
namespace {

using testing::BuildContent;
using testing::Bytes;
using testing::MakeEntry;
using testing::MakeFileBackup;
using testing::MakeRegBackup;
using testing::TempDir;
using testing::Wrap;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs argv[0] with the given arguments and environment (plus PATH), with input on stdin.
RunResult RunProgram(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {"LC_ALL=de_DE.UTF-8"},
                     const std::string& input = "") {
  TempDir io;
  const std::string outPath = io.File("out"), errPath = io.File("err"), inPath = io.File("in");
  {
    std::ofstream in(inPath, std::ios::binary);
    in << input;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A program that runs away neither fills the disk nor runs for ever.
    const struct rlimit fileSize = {256 << 20, 256 << 20}, cpu = {120, 120};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ::setrlimit(RLIMIT_CPU, &cpu);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open(inPath.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(const_cast<char*>("PATH=/usr/bin:/bin"));
    const std::string locpath =
        std::string("LOCPATH=") + (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
    envp.push_back(const_cast<char*>(locpath.c_str()));
    envp.push_back(nullptr);
    ::execve(args[0].c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  RunResult r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  return r;
}

RunResult Dump(std::vector<std::string> args, const std::vector<std::string>& env = {"LC_ALL=de_DE.UTF-8"},
               const std::string& input = "") {
  args.insert(args.begin(), TVLDUMP_PATH);
  return RunProgram(args, env, input);
}

class DumpTest : public ::testing::Test {
 protected:
  std::string Log(const std::string& name, const std::vector<TLogEntry>& entries,
                  std::optional<std::int32_t> count = {}) {
    return dir.Write(name, Wrap(BuildContent(entries, count)));
  }
  TempDir dir;
};

// Data1 with tab, newline, CR, quote, comma, backslash, NUL and bytes from 0x80 up.
const std::string Awkward = std::string("a\tb\nc\rd\"e,f\\g\0h", 15) + "\x80\x81\xFC\xFF";

TEST_F(DumpTest, EachFormatCarriesAwkwardTextsExactly) {
  const std::string f =
      Log("awkward.TVL", {MakeEntry(lkRegValueSet, Awkward, 0, "Wert"), MakeEntry(-7, "", 42)});
  {
    SCOPED_TRACE("tsv");
    const RunResult r = Dump({f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Registrywert gesetzt\ta\\tb\\nc\\rd\"e,f\\\\g\\0h\u20AC\\u0081\u00FC\u00FF\tWert\n"
              "Unbekannte Daten, Code -7\t\t42\n");
  }
  {
    SCOPED_TRACE("csv");
    const RunResult r = Dump({"--format=csv", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Aktion,Daten (1),Daten (2)\r\n"
              "Registrywert "
              "gesetzt,\"a\u2409b\u240Ac\u240Dd\"\"e,f\\g\u2400h\u20AC\u27E881\u27E9\u00FC\u00FF\",Wert\r\n"
              "\"Unbekannte Daten, Code -7\",,42\r\n");
  }
  {
    SCOPED_TRACE("json");
    const RunResult r = Dump({"--format", "json", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\"file\":\"" + f +
            "\",\"fileIndex\":0,\"index\":0,\"kind\":4,\"fromFile\":true,\"action\":\"Registrywert gesetzt\","
            "\"data1\":\"a\\tb\\nc\\rd\\\"e,f\\\\g\\u0000h\u20AC\\u0081\u00FC\u00FF\",\"data2\":\"Wert\"}\n"
            "{\"file\":\"" +
            f +
            "\",\"fileIndex\":0,\"index\":1,\"kind\":-7,\"fromFile\":true,\"action\":\"Unbekannte Daten, Code -7\","
            "\"data1\":\"\",\"data2\":\"42\",\"number\":42}\n");
  }
}

// Every control character that a log text can hold: C0, DEL and the five bytes that Windows-1252
// leaves undefined (they decode to C1 controls).
std::vector<unsigned char> ControlBytes() {
  std::vector<unsigned char> v;
  for (int b = 0; b < 0x20; ++b) v.push_back(static_cast<unsigned char>(b));
  v.insert(v.end(), {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D});
  return v;
}

std::string Hex2(unsigned b) {
  static constexpr char Hex[] = "0123456789abcdef";
  return {Hex[b >> 4], Hex[b & 15]};
}

// The expected form of one control character in each format.
std::string TsvForm(unsigned char b) {
  switch (b) {
    case 0: return "\\0";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return b < 0x80 ? "\\x" + Hex2(b) : "\\u00" + Hex2(b);
  }
}
std::string JsonForm(unsigned char b) {
  switch (b) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return "\\u00" + Hex2(b);
  }
}
std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}
std::string CsvForm(unsigned char b) {
  if (b < 0x20) return Utf8Of(0x2400 + b);
  if (b == 0x7F) return "\u2421";
  std::string hex = Hex2(b);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "\u27E8" + hex + "\u27E9";
}

bool NoRawControl(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The formats' own separators and line ends aside.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) return false;
  }
  return true;
}

// Runs tvldump once per format on the same files and compares stdout and stderr exactly.
struct PerFormat {
  std::string tsv, csv, json;
};
void ExpectEachFormat(const std::vector<std::string>& files, const PerFormat& out, int status,
                      const std::string& err) {
  const std::pair<const char*, const std::string*> cases[] = {
      {"--format=tsv", &out.tsv}, {"--format=csv", &out.csv}, {"--format=json", &out.json}};
  for (const auto& [format, want] : cases) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = {format};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult r = Dump(args);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.out, *want);
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(NoRawControl(r.out));
    EXPECT_TRUE(NoRawControl(r.err));
  }
}

TEST_F(DumpTest, ControlCharactersInTextsNeverComeOutRaw) {
  std::vector<TLogEntry> entries;
  for (const unsigned char b : ControlBytes()) {
    entries.push_back(MakeEntry(lkDirCreated, std::string("a") + static_cast<char>(b) + "z"));
  }
  const std::string f = Log("steuer.TVL", entries);
  PerFormat want{"", "Aktion,Daten (1),Daten (2)\r\n", ""};
  int i = 0;
  for (const unsigned char b : ControlBytes()) {
    want.tsv += "Verzeichnis erstellt\ta" + TsvForm(b) + "z\t\n";
    want.csv += "Verzeichnis erstellt,a" + CsvForm(b) + "z,\r\n";
    want.json += "{\"file\":\"" + f + "\",\"fileIndex\":0,\"index\":" + std::to_string(i++) +
                 ",\"kind\":1,\"fromFile\":true,\"action\":\"Verzeichnis erstellt\",\"data1\":\"a" + JsonForm(b) +
                 "z\",\"data2\":\"\"}\n";
  }
  ExpectEachFormat({f}, want, 0, "");
}

// Control characters and bytes that are not UTF-8 in file names, in the file column and on stderr.
TEST_F(DumpTest, ControlCharactersInFileNamesNeverComeOutRaw) {
  struct Name {
    std::string raw;             // bytes of the name
    std::string tsv, csv, json;  // its form in each format
  };
  std::vector<Name> names;
  for (const unsigned char b : ControlBytes()) {
    if (b == 0 || b >= 0x80) continue;  // NUL cannot be in a name; 0x80 and up below
    const std::string n = "n";
    names.push_back({n + static_cast<char>(b), n + TsvForm(b), n + CsvForm(b), n + JsonForm(b)});
  }
  names.push_back({"n\xC2\x81", "n\\u0081", "n\u27E881\u27E9", "n\\u0081"});  // C1 control in UTF-8
  names.push_back({"n\x81", "n\\x81", "n\uFFFD", "n\uFFFD"});                 // not UTF-8
  names.push_back({"n\xFF\xC3", "n\\xff\\xc3", "n\uFFFD\uFFFD", "n\uFFFD\uFFFD"});
  names.push_back({"n\xE2\x82", "n\\xe2\\x82", "n\uFFFD\uFFFD", "n\uFFFD\uFFFD"});  // cut sequence
  // Characters that reorder the rest of a terminal line, or end it: escaped where the format can.
  for (const char16_t c :
       {u'\u061C', u'\u200E', u'\u200F', u'\u202A', u'\u202E', u'\u2066', u'\u2069', u'\u2028', u'\u2029'}) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(c));
    const std::string raw = Utf16ToUtf8(std::u16string(1, c));
    names.push_back(
        {"n" + raw + "x", std::string("n\\u") + hex + "x", "n" + raw + "x", std::string("n\\u") + hex + "x"});
  }
  names.push_back({"n\u200Dx", "n\u200Dx", "n\u200Dx", "n\u200Dx"});  // a joiner reorders nothing
  std::vector<std::string> files;
  PerFormat want{"", "Datei,Aktion,Daten (1),Daten (2)\r\n", ""};
  std::string err;
  for (const Name& n : names) {
    const std::string stem = dir.path() + "/";
    files.push_back(Log(n.raw + ".TVL", {MakeEntry(lkDirCreated, "x")}));
    files.push_back(stem + n.raw + "-fehlt.TVL");
    want.tsv += stem + n.tsv + ".TVL\tVerzeichnis erstellt\tx\t\n";
    want.csv += stem + n.csv + ".TVL,Verzeichnis erstellt,x,\r\n";
    want.json += "{\"file\":\"" + stem + n.json + ".TVL\",\"fileIndex\":" + std::to_string(files.size() - 2) +
                 ",\"index\":0,\"kind\":1,\"fromFile\":true,\"action\":\"Verzeichnis erstellt\",\"data1\":\"x\","
                 "\"data2\":\"\"}\n";
    err += "tvldump: " + stem + n.tsv + "-fehlt.TVL: Datei nicht gefunden\n";
  }
  ExpectEachFormat(files, want, 1, err);
  // A usage error names the argument in the same form.
  const RunResult usage = Dump({"--format=\x1b]0;titel\x07"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')), "tvldump: unbekanntes Format \\x1b]0;titel\\x07");
}

TEST_F(DumpTest, FailingFileInTheMiddleIsReportedAndTheOthersPrinted) {
  const std::string a = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A"), MakeEntry(lkDirCreated, "C:\\B")});
  const std::string missing = dir.File("fehlt.TVL");
  const std::string b = Log("b.TVL", {MakeEntry(lkFileCreated, "C:\\c.txt")});
  const RunResult r = Dump({a, missing, b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, a + "\tVerzeichnis erstellt\tC:\\\\A\t\n" + a + "\tVerzeichnis erstellt\tC:\\\\B\t\n" + b +
                       "\tDatei erstellt\tC:\\\\c.txt\t\n");
  EXPECT_EQ(r.err, "tvldump: " + missing + ": Datei nicht gefunden\n");

  const RunResult csv = Dump({"--format=csv", a, b});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), "Datei,Aktion,Daten (1),Daten (2)\r\n");
}

TEST_F(DumpTest, DamagedFilePrintsWhatArrivedAndSaysWhy) {
  Bytes file = Wrap(BuildContent({MakeEntry(lkDirCreated, "C:\\A")}, 2));  // announces 2, holds 1
  const std::string f = dir.Write("short.TVL", file);
  const RunResult r = Dump({f});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Verzeichnis erstellt\tC:\\\\A\t\nUnbekannte Daten, Code 0\t\t0\n");  // as the viewer shows
  EXPECT_EQ(r.err, "tvldump: " + f + ": Inhalt endet vorzeitig: 2080 von 2600 Bytes\n");

  const std::string big = Log("big.TVL", std::vector<TLogEntry>(4097, MakeEntry(lkDirCreated, "C:\\X")));
  const RunResult over = Dump({big});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(std::count(over.out.begin(), over.out.end(), '\n'), 4096);
  EXPECT_EQ(over.err, "tvldump: " + big + ": Eintragsanzahl außerhalb von 0 bis 4096: 4097\n");
}

TEST_F(DumpTest, UndescribableDateEndsThatFilesRows) {
  const std::string f = Log("date.TVL", {MakeEntry(lkDirCreated, "C:\\A"),
                                         MakeFileBackup("C:\\b", std::numeric_limits<double>::quiet_NaN(), 1),
                                         MakeEntry(lkDirCreated, "C:\\C")});
  const std::string g = Log("gut.TVL", {MakeEntry(lkDirCreated, "C:\\D")});
  const RunResult r = Dump({"--format=json", f, g});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  EXPECT_NE(r.out.find("C:\\\\D"), std::string::npos);
  EXPECT_EQ(r.err, "tvldump: " + f + ": Eintrag 1: Das Datum der Datei kann nicht umgewandelt werden: nan\n");
}

TEST_F(DumpTest, TimeSeparatorFromOptionOrRegionalSettings) {
  const std::string f = Log("date.TVL", {MakeFileBackup("C:\\b", 36526.5, 7)});
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* time;
  } cases[] = {
      {"de_DE", {f}, {"LC_ALL=de_DE.UTF-8"}, "12:00"},
      {"fi_FI", {f}, {"LC_ALL=fi_FI.UTF-8"}, "12.00"},
      {"fi_FI via LANG", {f}, {"LANG=fi_FI.UTF-8"}, "12.00"},
      {"fi_FI via LC_TIME", {f}, {"LANG=de_DE.UTF-8", "LC_TIME=fi_FI.UTF-8"}, "12.00"},
      {"en_US", {f}, {"LC_ALL=en_US.UTF-8"}, "12:00"},
      {"option wins", {"--time-separator=-", f}, {"LC_ALL=fi_FI.UTF-8"}, "12-00"},
      {"two words, beyond ASCII", {"--time-separator", "\u00B7", f}, {"LC_ALL=de_DE.UTF-8"}, "12\u00B700"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Dump(c.args, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Sicherungskopie von Datei\tC:\\\\b\t7 Byte, 01.01.2000 ") + c.time + "\n");
  }
}

// The entries' texts in the code page that --code-page names; the program's own texts stay as they
// are; the time separator must be a character of that code page.
TEST_F(DumpTest, EntryTextsInTheCodePageAskedFor) {
  const std::string f = Log("pl.TVL", {MakeEntry(lkRegKeyCreated,
                                                 "Zak\xB3"
                                                 "ad",
                                                 0, ""),
                                       MakeEntry(lkRegValueSet,
                                                 "\xA3\xF3"
                                                 "d\x9F",
                                                 0, "warto\x9C\xE6"),
                                       MakeFileBackup("C:\\b", 36526.5, 7)});
  const struct {
    std::vector<std::string> options;
    const char* out;
  } cases[] = {
      {{},
       "Registryschlüssel erstellt\tZak³ad\t\nRegistrywert gesetzt\t£ódŸ\twartoœæ\n"
       "Sicherungskopie von Datei\tC:\\\\b\t7 Byte, 01.01.2000 12:00\n"},
      {{"--code-page=1250"},
       "Registryschlüssel erstellt\tZakład\t\nRegistrywert gesetzt\tŁódź\twartość\n"
       "Sicherungskopie von Datei\tC:\\\\b\t7 Byte, 01.01.2000 12:00\n"},
      {{"--code-page", "1250", "--time-separator=ł"},
       "Registryschlüssel erstellt\tZakład\t\nRegistrywert gesetzt\tŁódź\twartość\n"
       "Sicherungskopie von Datei\tC:\\\\b\t7 Byte, 01.01.2000 12ł00\n"},
      // A log of a Windows that uses UTF-8: these bytes are no UTF-8 (each one is U+FFFD).
      {{"--code-page=65001", "--time-separator=."},
       "Registryschlüssel erstellt\tZak\uFFFDad\t\nRegistrywert gesetzt\t\uFFFD\uFFFDd\uFFFD\t"
       "warto\uFFFD\uFFFD\nSicherungskopie von Datei\tC:\\\\b\t7 Byte, 01.01.2000 12.00\n"},
      // A double-byte page takes every separator that is one byte in it.
      {{"--code-page=932", "--time-separator=h"},
       "Registryschlüssel erstellt\tZak\uFF73ad\t\nRegistrywert gesetzt\t\uFF63\uE258\u30FB\t"
       "warto\u61C8\nSicherungskopie von Datei\tC:\\\\b\t7 Byte, 01.01.2000 12h00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    args.push_back(f);
    const RunResult r = Dump(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // A UTF-8 log can hold characters that reorder or end a terminal line: escaped as in names.
  const std::string utf8 = Log("utf8.TVL", {MakeEntry(lkDirCreated, "a\xE2\x80\xAE" "b\xE2\x80\x8F" "c\xE2\x80\xA8" "d")});
  EXPECT_EQ(Dump({"--code-page=65001", utf8}).out, "Verzeichnis erstellt\ta\\u202eb\u200Fc\\u2028d\t\n");
  EXPECT_NE(Dump({"--format=json", "--code-page=65001", utf8}).out.find("\"data1\":\"a\\u202eb\u200Fc\\u2028d\""),
            std::string::npos);
  const RunResult json = Dump({"--format=json", "--code-page=1251", f});
  EXPECT_NE(json.out.find("\"data1\":\"Zakіad\""), std::string::npos) << json.out;  // 0xB3 in 1251
  const struct {
    std::vector<std::string> options;
    const char* problem;
  } wrongSeparators[] = {
      {{"--time-separator=ł"}, "Windows-1252 ein Byte ist: ł"},
      {{"--code-page=932", "--time-separator=時"}, "Windows-932 ein Byte ist: 時"},
      {{"--code-page=65001", "--time-separator=·"}, "Windows-65001 ein Byte ist: ·"},
  };
  for (const auto& c : wrongSeparators) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    args.push_back(f);
    const RunResult r = Dump(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("tvldump: Zeittrenner muss ein Zeichen sein, das in ") + c.problem + "\n", 0), 0u)
        << r.err;
  }
  for (const char* page : {"--code-page=1200", "--code-page=65000", "--code-page=01250", "--code-page="}) {
    SCOPED_TRACE(page);
    const RunResult r = Dump({page, f});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("tvldump: unbekannte Codepage", 0), 0u) << r.err;
  }
}

// Without --code-page the entries' texts are read in the ANSI code page that Windows has for the
// user's locale (LC_ALL, else LC_CTYPE, else LANG); --code-page names any of them, double-byte
// pages included. TSV shows a tab as \t.
TEST_F(DumpTest, LocaleOrOptionNamesTheCodePage) {
  std::vector<TLogEntry> entries;
  for (const testing::LocaleText& text : testing::LocaleTexts)
    entries.push_back(MakeEntry(lkRegKeyCreated, text.bytes));
  const std::string f = Log("texte.TVL", entries);
  const struct {
    int codePage;
    std::vector<std::string> env;
    std::vector<std::string> args;
  } cases[] = {
      {1250, {"LANG=pl_PL.UTF-8"}, {}},
      {1250, {"LC_CTYPE=pl_PL.UTF-8", "LANG=ja_JP.UTF-8"}, {}},
      {1252, {"LC_ALL=de_DE.UTF-8", "LANG=pl_PL.UTF-8"}, {}},
      {1252, {"LANG=pl_PL.UTF-8"}, {"--code-page=1252"}},
      {1252, {}, {}},
      {1251, {"LC_ALL=ru_RU.UTF-8"}, {}},
      {1253, {"LANG=el_GR.UTF-8"}, {}},
      {1255, {"LANG=he_IL.UTF-8"}, {}},
      {1256, {"LANG=ar_EG.UTF-8"}, {}},
      {874, {"LANG=th_TH.UTF-8"}, {}},
      {932, {"LANG=ja_JP.UTF-8"}, {}},
      {932, {"LC_ALL=de_DE.UTF-8"}, {"--code-page=932"}},
      {936, {"LANG=zh_CN.UTF-8"}, {}},
      {936, {"LC_ALL=de_DE.UTF-8"}, {"--code-page=936"}},
      {949, {"LANG=ko_KR.UTF-8"}, {}},
      {949, {"LC_ALL=de_DE.UTF-8"}, {"--code-page=949"}},
      {950, {"LANG=zh_TW.UTF-8"}, {}},
      {950, {"LC_ALL=de_DE.UTF-8"}, {"--code-page=950"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env) + ::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back(f);
    const RunResult r = Dump(args, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    int found = 0;
    for (const testing::LocaleText& text : testing::LocaleTexts) {
      if (text.codePage != c.codePage) continue;
      std::string line = "Registryschl\u00FCssel erstellt\t";
      for (const char c8 : Utf16ToUtf8(text.shown))
        line += c8 == '\t' ? std::string("\\t") : std::string(1, c8);
      EXPECT_NE(r.out.find(line + "\t\n"), std::string::npos) << line;
      ++found;
    }
    EXPECT_GT(found, 0);
  }
}

TEST_F(DumpTest, UsageErrorsExitWithTwo) {
  const std::string f = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--format=xml", f},
      {"--format"},
      {"--time-separator=ab", f},
      {"--time-separator=\u2603", f},
      {"--time-separator=", f},
      {"--unbekannt", f},
      {"--format=json"},
      {"--null", f},
      {"-o"},
      {f, "-o"},
      {"--output", f},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = Dump(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Aufruf: tvldump"), std::string::npos) << r.err;
  }
  for (const char* h : {"--help", "-h"}) {
    SCOPED_TRACE(h);
    const RunResult help = Dump({h, f});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Aufruf: tvldump", 0), 0u);
    // It fits a console of 80 columns, and names every option it takes.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(Utf8ToUtf16(line).size(), 80u) << line;
    }
    for (const char* option : {"--format=tsv", "--format=csv", "--format=json", "--code-page=N",
                               "--time-separator=C", "--output=DATEI", "--version", "  --  "}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
  }
  const RunResult version = Dump({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tvldump " TVL_VERSION "\n");
  for (const char* shortOption : {"-x", "-hx", "-Hx", "-version"}) {
    SCOPED_TRACE(shortOption);
    const RunResult r = Dump({shortOption, f});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("tvldump: unbekannte Option ") + shortOption + "\n", 0), 0u) << r.err;
  }
  // "./-h" and "--" name a file of that name.
  dir.Write("-h", Wrap(BuildContent({MakeEntry(lkDirCreated, "C:\\H")})));
  const RunResult dotSlash =
      RunProgram({"/bin/sh", "-c", "cd '" + dir.path() + "' && '" TVLDUMP_PATH "' ./-h"}, {});
  EXPECT_EQ(dotSlash.status, 0) << dotSlash.err;
  EXPECT_EQ(dotSlash.out, "Verzeichnis erstellt\tC:\\\\H\t\n");
  const RunResult dashDash = Dump({"--", dir.File("-h"), f});
  EXPECT_EQ(dashDash.status, 0) << dashDash.err;
}

// --help and --version fail as rows do when stdout cannot take them: the output is incomplete.
TEST_F(DumpTest, HelpAndVersionIntoAFullOrClosedOutputFail) {
  for (const char* arg : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(arg);
    const std::string call = std::string("'") + TVLDUMP_PATH + "' " + arg;
    const RunResult full = RunProgram({"/bin/sh", "-c", call + " >/dev/full"}, {});
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.err, "tvldump: Ausgabe: " + std::string(std::strerror(ENOSPC)) + "\n");
    const RunResult closed = RunProgram({"/bin/sh", "-c", call + " >&-"}, {});
    EXPECT_EQ(closed.status, 3);
    EXPECT_EQ(closed.err, "tvldump: Ausgabe: " + std::string(std::strerror(EBADF)) + "\n");
  }
}


// tvldump reads with a shared lock: beside another shared reader it reads, while a viewer's load
// (an exclusive lock) holds the file it refuses.
TEST_F(DumpTest, ReadersShareTheFileButNotWithAViewer) {
  const std::string f = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  for (const int lock : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(lock == LOCK_SH ? "another tvldump reads" : "a viewer reads");
    const int holder = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, lock | LOCK_NB), 0);
    const RunResult r = Dump({f});
    ::close(holder);
    if (lock == LOCK_SH) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "Verzeichnis erstellt\tC:\\\\A\t\n");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "tvldump: " + f + ": Datei wird von einem anderen Programm verwendet\n");
    }
  }
}

TEST_F(DumpTest, ClosedPipeEndsQuietly) {
  const std::string big =
      Log("big.TVL", std::vector<TLogEntry>(4096, MakeEntry(lkDirCreated, std::string(200, 'x'))));
  const RunResult r = RunProgram(
      {"/bin/bash", "-c",
       std::string("'") + TVLDUMP_PATH + "' '" + big + "' | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"},
      {});
  EXPECT_EQ(r.out, "3\n");  // the output is incomplete; not killed by SIGPIPE (141)
  EXPECT_EQ(r.err, "");
}

// ---- Many logs: shared pipes, parallel jobs, name lists, one shape, data for queries ----------

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Several tvldump processes write into one pipe at once, as xargs -P runs them: every line arrives
// whole, also where two threads of one process take turns. Rows of 0.6 to 3 KiB make a write that a pipe does
// not take whole split inside a row.
TEST_F(DumpTest, RowsStayWholeWhenProcessesShareAPipe) {
  std::vector<std::string> files;
  for (int p = 0; p < 4; ++p) {
    std::vector<TLogEntry> entries;
    for (int i = 0; i < 1500; ++i) {
      const std::string text = std::to_string(p) + "-" + std::to_string(i) +
                               std::string(static_cast<std::size_t>(100 + (i * 37) % 150), 'a');
      entries.push_back(MakeEntry(lkRegValueSet, text + std::string(i % 3 == 0 ? 60 : 0, '\x01'), 0, text));
    }
    files.push_back(Log("p" + std::to_string(p) + ".TVL", entries));
  }
  for (const char* format : {"--format=tsv", "--format=csv", "--format=json"}) {
    SCOPED_TRACE(format);
    std::string alone, together = "(";
    for (const std::string& f : files) {
      // Each process converts its log twice with two jobs, whose threads take turns at the output.
      alone += Dump({format, "-H", "--jobs=2", f, f}).out;
      together += std::string("'") + TVLDUMP_PATH + "' " + format + " -H --jobs=2 '" + f + "' '" + f + "' & ";
    }
    together += "wait) | cat";
    const RunResult r = RunProgram({"/bin/sh", "-c", together});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.size(), alone.size());
    EXPECT_TRUE(SortedLines(r.out) == SortedLines(alone)) << "a line was broken by another writer";
  }
}

// A set of logs of every kind of trouble: the sample, logs that fail or load in part, an empty
// one, a full one, a missing one, a directory and a bad date.
std::vector<std::string> VariedSet(TempDir& dir) {
  std::vector<std::string> files;
  for (const auto& [name, bytes] : testing::VariedLogFiles())
    files.push_back(dir.Write(name + ".TVL", bytes));
  files.push_back(dir.Write("sample.TVL", testing::SampleFile()));
  files.push_back(dir.Write("leer.TVL", Wrap(BuildContent({}))));
  files.push_back(dir.Write("voll.TVL", Wrap(BuildContent(std::vector<TLogEntry>(
                                            MaxLogEntries, MakeFileBackup("C:\\x", 45366.6, 9))))));
  files.push_back(dir.File("fehlt.TVL"));
  files.push_back(dir.path());
  files.push_back(dir.Write("datum.TVL", Wrap(BuildContent({MakeEntry(lkDirCreated, "C:\\A"),
                                                            MakeFileBackup("C:\\b", 1e300, 1)}))));
  return files;
}

// --jobs converts files in parallel and writes exactly what one job writes, in the files' order:
// rows, messages, exit status and status records.
TEST_F(DumpTest, JobsWriteWhatOneJobWrites) {
  std::vector<std::string> files = VariedSet(dir);
  const std::vector<std::string> once = files;
  for (int round = 0; round < 3; ++round) files.insert(files.end(), once.begin(), once.end());
  for (const char* format : {"--format=tsv", "--format=csv", "--format=json"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = {format, "--status=" + dir.File("status1")};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult one = Dump(args);
    const std::string status1 = ReadAll(dir.File("status1"));
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.out.find("Lagerverwaltung"), std::string::npos);
    for (const char* jobs : {"--jobs=2", "--jobs=5", "--jobs=0"}) {
      SCOPED_TRACE(jobs);
      args[1] = "--status=" + dir.File("status2");
      args.insert(args.begin(), jobs);
      const RunResult many = Dump(args);
      args.erase(args.begin());
      EXPECT_EQ(many.status, one.status);
      EXPECT_TRUE(many.out == one.out) << "rows differ";
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(ReadAll(dir.File("status2")), status1);
    }
  }
}

// Names come from a list as tar and rsync take them: one a line, or NUL-separated with --null,
// from a file or standard input, after the names on the command line.
TEST_F(DumpTest, NamesComeFromAList) {
  const std::string a = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string b = Log("b b.TVL", {MakeEntry(lkDirCreated, "C:\\B")});
  const std::string want =
      a + "\tVerzeichnis erstellt\tC:\\\\A\t\n" + b + "\tVerzeichnis erstellt\tC:\\\\B\t\n";
  {
    SCOPED_TRACE("lines on standard input, an empty line passed over");
    const RunResult r = Dump({"--files-from=-"}, {"LC_ALL=de_DE.UTF-8"}, a + "\n\n" + b + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
  }
  {
    SCOPED_TRACE("NUL-separated in a file, after a name of the command line");
    dir.Write("liste", Bytes(b.begin(), b.end()));
    std::string list = b;
    list += '\0';
    const std::string listFile = dir.Write("liste", Bytes(list.begin(), list.end()));
    const RunResult r = Dump({"--null", a, "--files-from", listFile});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
  }
  {
    SCOPED_TRACE("a list that cannot be read");
    const RunResult r = Dump({"--files-from=" + dir.File("keine-liste")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tvldump: " + dir.File("keine-liste") + ": Datei kann nicht geöffnet werden", 0),
              0u);
  }
  {
    SCOPED_TRACE("an empty list: only the CSV header, with the file column of a list");
    const RunResult r = Dump({"--format=csv", "--files-from=-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Datei,Aktion,Daten (1),Daten (2)\r\n");
  }
  for (const bool nullSeparated : {false, true}) {
    SCOPED_TRACE("a mebibyte in which no name ends: no list of names (/dev/zero)");
    std::vector<std::string> args = {"--status=" + dir.File("status"), "--files-from=/dev/zero", a};
    if (nullSeparated) args.insert(args.begin(), "--null");
    const RunResult r = Dump(args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, a + "\tVerzeichnis erstellt\tC:\\\\A\t\n");  // the names before it are converted
    EXPECT_EQ(r.err, "tvldump: /dev/zero: 1 MiB ohne Ende eines Namens: keine Liste von Dateinamen\n");
    EXPECT_EQ(Lines(ReadAll(dir.File("status"))).size(), 1u);
  }
  {
    SCOPED_TRACE("a list written on Windows: a byte-order mark, CR LF line ends, no end after the last");
    const RunResult r = Dump({"--files-from=-"}, {"LC_ALL=de_DE.UTF-8"}, "\xEF\xBB\xBF" + a + "\r\n" + b);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
  }
}

// 100,000 names, more than a command line takes, through standard input, in one and in two jobs.
TEST_F(DumpTest, AHundredThousandNamesFromStandardInput) {
  std::vector<std::string> files;
  for (int i = 0; i < 100; ++i) {
    std::string path = "C:\\";
    path += std::to_string(i);
    files.push_back(Log(std::to_string(i) + ".TVL", {MakeEntry(lkDirCreated, path)}));
  }
  std::string list;
  for (int i = 0; i < 100'000; ++i) {
    list += files[static_cast<std::size_t>((i * 7) % 100)];
    list += '\0';
  }
  std::string first;
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    const RunResult r = Dump({jobs, "--null", "--files-from=-", "--status=" + dir.File("status")},
                             {"LC_ALL=de_DE.UTF-8"}, list);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100'000);
    const std::string line7 = files[7] + "\tVerzeichnis erstellt\tC:\\\\7\t\n";
    EXPECT_EQ(r.out.compare(r.out.find('\n') + 1, line7.size(), line7), 0);  // the second name's row
    const std::string status = ReadAll(dir.File("status"));
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 100'000);
    if (first.empty()) first = r.out;
    EXPECT_TRUE(r.out == first);
  }
}

// -H and --no-filename choose the file column whatever the number of files (the last one given
// wins); without them, more than one file has it. JSON rows always name their file.
TEST_F(DumpTest, FileColumnByOptionForOneFileAndMany) {
  const std::string a = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string row = "Verzeichnis erstellt\tC:\\\\A\t\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{a}, row},
      {{a, a}, a + "\t" + row + a + "\t" + row},
      {{"-H", a}, a + "\t" + row},
      {{"--with-filename", a}, a + "\t" + row},
      {{"--no-filename", a, a}, row + row},
      {{"--no-filename", "-H", a}, a + "\t" + row},
      {{"--format=csv", "-H", a},
       "Datei,Aktion,Daten (1),Daten (2)\r\n" + a + ",Verzeichnis erstellt,C:\\A,\r\n"},
      {{"--format=csv", "--no-filename", a, a},
       "Aktion,Daten (1),Daten (2)\r\nVerzeichnis erstellt,C:\\A,\r\nVerzeichnis erstellt,C:\\A,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const RunResult r = Dump(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  const RunResult json = Dump({"--format=json", "--no-filename", a});
  EXPECT_EQ(json.out.rfind("{\"file\":\"" + a + "\"", 0), 0u);
  for (const char* bad : {"--no-filename=1", "--null=ja", "--jobs=-1", "--jobs=x", "--jobs=257", "--jobs=",
                          "--file-index-start=-1", "--file-index-start=", "--file-index-start=1e3"}) {
    SCOPED_TRACE(bad);
    const RunResult r = Dump({bad, a});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
  }
}

// JSON rows carry the entry's fields as the file holds them, beside the list's texts, whatever the
// locale: numbers, the backup date in ISO 8601 (null where it has no four-digit year), texts
// decoded in the entries' code page.
TEST_F(DumpTest, JsonRowsCarryTheEntrysFields) {
  const std::string f =
      Log("felder.TVL",
          {MakeEntry(lkDirCreated, "C:\\A", 5, "nicht gelesen"),
           MakeFileBackup("C:\\b.mdb", 45366.60555555556, 1386496), MakeFileBackup("C:\\c", -693594.0, -1),
           MakeFileBackup("C:\\d", 2958466.0, 0), MakeRegBackup("HKCU\\K", -1, -5, "D:\\Daten \xFC\"x\""),
           MakeEntry(lkVariableValue, "V", 7, "Text"), MakeEntry(lkVariableValue, "W", 4294967295u, ""),
           MakeEntry(99, "U", 42), MakeEntry(lkInstallBegin, "3.2.0.66", 0, "Lager"),
           MakeEntry(lkInstallEnd, "3.2 \xDF" "eta\t1", 0, "")});
  const char* fields[] = {
      "",
      ",\"fileSize\":1386496,\"fileDate\":\"2024-03-15T14:32:00.000\"",
      ",\"fileSize\":-1,\"fileDate\":null",
      ",\"fileSize\":0,\"fileDate\":null",
      ",\"regType\":-1,\"regInteger\":-5,\"regString\":\"D:\\\\Daten \u00FC\\\"x\\\"\"",
      ",\"number\":7",
      ",\"number\":4294967295",
      ",\"number\":42",
      ",\"version\":\"3.2.0.66\"",  // the text of the list's "Version 3.2.0.66"
      ",\"version\":\"3.2 \u00DFeta\\t1\"",
  };
  for (const char* locale : {"LC_ALL=de_DE.UTF-8", "LC_ALL=fi_FI.UTF-8"}) {
    SCOPED_TRACE(locale);
    const RunResult r = Dump({"--format=json", f}, {locale});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    for (const char* want : fields) {
      ASSERT_TRUE(std::getline(lines, line));
      const std::size_t data2 = line.find(",\"data2\":\"");
      ASSERT_NE(data2, std::string::npos);
      const std::size_t end = line.find('"', data2 + 10);
      std::size_t close = end;
      while (line[close - 1] == '\\') close = line.find('"', close + 1);  // past escaped quotes
      EXPECT_EQ(line.substr(close + 1), std::string(want) + "}") << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
  }
}


// Each JSON row and status record carries the file's place in the run's names (the command line's
// first, then the list's), a key that joins them whatever the name: two names that differ only in
// bytes that are not UTF-8 read the same in JSON.
TEST_F(DumpTest, TheFilesPlaceJoinsRowsAndStatusRecords) {
  const std::string a = Log("PC-\xE4" "1.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string b = Log("PC-\xF6" "1.TVL", {MakeEntry(lkDirCreated, "C:\\B"), MakeEntry(lkDirCreated, "C:\\C")});
  const std::string missing = dir.File("fehlt.TVL");
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    const RunResult r = Dump({jobs, "--format=json", "--status=" + dir.File("status"), a, "--files-from=-"},
                             {"LC_ALL=de_DE.UTF-8"}, missing + "\n" + b + "\n");
    EXPECT_EQ(r.status, 1);
    const std::string shown = dir.path() + "/PC-\uFFFD1.TVL";
    const std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("{\"file\":\"" + shown + "\",\"fileIndex\":0,\"index\":0,", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("{\"file\":\"" + shown + "\",\"fileIndex\":2,\"index\":0,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("{\"file\":\"" + shown + "\",\"fileIndex\":2,\"index\":1,", 0), 0u) << rows[2];
    const std::vector<std::string> records = Lines(ReadAll(dir.File("status")));
    ASSERT_EQ(records.size(), 3u);
    const std::string keys[] = {"{\"file\":\"" + shown + "\",\"fileIndex\":0,\"status\":\"read\"",
                                "{\"file\":\"" + missing + "\",\"fileIndex\":1,\"status\":\"missing\"",
                                "{\"file\":\"" + shown + "\",\"fileIndex\":2,\"status\":\"read\",\"code\":\"loaded\",\"entries\":2"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].rfind(keys[i], 0), 0u) << records[i];
  }
  // A share of a longer list counts from its own place in it.
  const RunResult share = Dump({"--format=json", "--file-index-start=1000", "--status=" + dir.File("status"), a});
  EXPECT_NE(share.out.find("\",\"fileIndex\":1000,\"index\":0,"), std::string::npos) << share.out;
  EXPECT_NE(ReadAll(dir.File("status")).find("\",\"fileIndex\":1000,\"status\""), std::string::npos);
}
// --format=excel is what a German Excel opens right on a double-click: UTF-8 with a byte-order
// mark, ";" between cells, CRLF; cells quoted where they hold ";" or a quote (a comma is plain);
// a cell that Excel would run as a formula gets an apostrophe first.
TEST_F(DumpTest, ExcelFormOpensRightOnADoubleClick) {
  const std::string f = Log(
      "excel.TVL", {MakeEntry(lkRegValueSet, "a;b,c \"d\" M\xFCller\tx", 0, "=HYPERLINK(\"x\")"),
                    MakeFileBackup("C:\\b", 36526.5, -1), MakeEntry(lkVariableValue, "@SUM(A1)", 0, "+1")});
  const RunResult r = Dump({"--format=excel", "-H", f});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "\xEF\xBB\xBF"
      "Datei;Aktion;Daten (1);Daten (2)\r\n" +
          f + ";Registrywert gesetzt;\"a;b,c \"\"d\"\" M\u00FCller\u2409x\";\"'=HYPERLINK(\"\"x\"\")\"\r\n" +
          f + ";Sicherungskopie von Datei;C:\\b;'-1 Byte, 01.01.2000 12:00\r\n" + f +
          ";Variablenwert;'@SUM(A1);'+1\r\n");
  // The byte-order mark and the header come once per output, also with several files and jobs.
  const RunResult many = Dump({"--format=excel", "--jobs=2", f, f, f});
  EXPECT_EQ(many.out.rfind("\xEF\xBB\xBF"), 0u);
  EXPECT_EQ(many.out.find("Aktion", 10), std::string::npos);
}

// --status writes one JSON line per file that tells read, empty, damaged (and why) and missing
// apart from the output alone.
TEST_F(DumpTest, StatusRecordsTellEachFilesFate) {
  const std::string sample = dir.Write("sample.TVL", testing::SampleFile());
  const std::string empty = Log("leer.TVL", {});
  const std::string shortLog =
      dir.Write("kurz.TVL", Wrap(BuildContent({MakeEntry(lkDirCreated, "C:\\A")}, 2)));
  const std::string text = dir.Write("text.TVL", Bytes{'h', 'a', 'l', 'l', 'o'});
  const std::string date =
      Log("datum.TVL", {MakeEntry(lkDirCreated, "C:\\A"), MakeFileBackup("C:\\b", 1e300, 1)});
  const std::string missing = dir.File("fehlt.TVL");
  const RunResult r = Dump({"--format=json", "--status=" + dir.File("status"), sample, empty, shortLog, text,
                            date, missing, dir.path()});
  EXPECT_EQ(r.status, 1);
  int fileIndex = 0;
  const auto record = [&](const std::string& file, const char* status, const char* code, int entries,
                          int entriesRead, const char* reason) {
    return "{\"file\":\"" + file + "\",\"fileIndex\":" + std::to_string(fileIndex++) + ",\"status\":\"" + status +
           "\",\"code\":\"" + code + "\",\"entries\":" + std::to_string(entries) +
           ",\"entriesRead\":" + std::to_string(entriesRead) + ",\"complete\":" + (reason ? "false" : "true") +
           ",\"reason\":" + (reason ? std::string(1, '"').append(reason).append(1, '"') : std::string("null")) +
           "}\n";
  };
  std::string want = record(sample, "read", "loaded", 18, 18, nullptr);
  want += record(empty, "read", "loaded", 0, 0, nullptr);
  want += record(shortLog, "damaged", "content-ends-early", 2, 1, "Inhalt endet vorzeitig: 2080 von 2600 Bytes");
  want += record(text, "damaged", "not-zlib-stream", 0, 0, "Kein zlib-Datenstrom (incorrect header check)");
  want += record(date, "damaged", "unconvertible-date", 1, 2,
                 "Eintrag 1: Das Datum der Datei kann nicht umgewandelt werden: 1e+300");
  want += record(missing, "missing", "no-such-file", 0, 0, "Datei nicht gefunden");
  want += record(dir.path(), "unreadable", "not-regular-file", 0, 0, "Ist ein Verzeichnis");
  EXPECT_EQ(ReadAll(dir.File("status")), want);
  // The rows of a log that ends early say which entries were read from it: the second was not.
  const RunResult rows = Dump({"--format=json", shortLog});
  const std::vector<std::string> lines = Lines(rows.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(",\"fromFile\":true,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(",\"index\":1,\"kind\":0,\"fromFile\":false,\"action\":\"Unbekannte Daten, Code 0\""),
            std::string::npos)
      << lines[1];
  const RunResult cannot = Dump({"--status=" + dir.File("kein/ordner"), sample});
  EXPECT_EQ(cannot.status, 2);
  EXPECT_EQ(cannot.out, "");
}

// ---- Faults: closed and full outputs, denied folders, memory and threads running short -------

// A descriptor that is closed at start is held: no file of tvldump's takes its number, and a
// write to a closed stdout fails as it should.
TEST_F(DumpTest, ClosedStandardDescriptorsNeverReceiveAFileOfOurs) {
  const std::string sample = dir.Write("sample.TVL", testing::SampleFile());
  const std::string missing = dir.File("fehlt.TVL");
  const std::string status = dir.File("status");
  const std::string dump = std::string("'") + TVLDUMP_PATH + "' --status='" + status + "' ";
  const struct {
    const char* name;
    std::string call;
    int exitStatus;
    std::string err;
    std::size_t records;
  } cases[] = {
      {"stdout closed: rows fail, nothing lands in the status file", dump + "'" + sample + "' >&-", 3,
       "tvldump: Ausgabe: " + std::string(std::strerror(EBADF)) + "\n", 0},
      {"stderr closed: messages fail, nothing lands in the status file",
       dump + "'" + sample + "' '" + missing + "' 2>&- >/dev/null", 1, "", 2},
      {"stdin closed: no list, a wrong call that makes no file", dump + "--files-from=- <&- >/dev/null", 2,
       "tvldump: -: Datei kann nicht ge\xC3\xB6" "ffnet werden: " + std::string(std::strerror(EBADF)) + "\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(status.c_str());
    const RunResult r = RunProgram({"/bin/sh", "-c", c.call}, {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(r.status, c.exitStatus);
    EXPECT_EQ(r.err, c.err);
    const std::string records = ReadAll(status);
    EXPECT_EQ(Lines(records).size(), c.records) << records;
    for (const std::string& line : Lines(records)) EXPECT_EQ(line.rfind("{\"file\":", 0), 0u) << line;
  }
}

// An output that fills up (a full disk, a file at the size limit) ends in whole lines, and the
// exit status says the output is incomplete.
TEST_F(DumpTest, AFullOutputKeepsWholeLinesAndSaysItIsIncomplete) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) files.push_back(dir.Write(std::to_string(i) + ".TVL", testing::SampleFile()));
  std::string names;
  for (const std::string& f : files) names += " '" + f + "'";
  const std::string rows = dir.File("rows"), status = dir.File("status");
  const RunResult whole = Dump([&] {
    std::vector<std::string> args = {"--format=json", "--status=" + status};
    args.insert(args.end(), files.begin(), files.end());
    return args;
  }());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string wholeStatus = ReadAll(status);
  const std::string efbig = std::strerror(EFBIG);
  const std::string dump = std::string("'") + TVLDUMP_PATH + "' --format=json";
  const struct {
    const char* name;
    std::string call;
    std::string err;
    const std::string* file;  // what fills up
    const std::string* full;  // what it holds when nothing fails
    std::string before = {};  // what it held before the run, which appended to it
  } cases[] = {
      // dash's ulimit -f counts blocks of 512 bytes: 40 KiB, less than the rows, more than the records
      {"rows into a file at its size limit", "ulimit -f 80; exec " + dump + " --status=/dev/null" + names + " >'" + rows + "'",
       "tvldump: Ausgabe: " + efbig + "\n", &rows, &whole.out},
      {"status records into a file at its size limit",
       "ulimit -f 4; exec " + dump + " --status='" + status + "'" + names + " >/dev/null",
       "tvldump: Statusdatei: " + efbig + "\n", &status, &wholeStatus},
      {"rows into a full device", dump + names + " >/dev/full",
       "tvldump: Ausgabe: " + std::string(std::strerror(ENOSPC)) + "\n", nullptr, nullptr},
      {"rows by -o into a file at its size limit", "ulimit -f 80; exec " + dump + " -o '" + rows + "'" + names,
       "tvldump: Ausgabe: " + efbig + "\n", &rows, &whole.out},
      {"rows by --output into a full device", dump + " --output=/dev/full" + names,
       "tvldump: Ausgabe: " + std::string(std::strerror(ENOSPC)) + "\n", nullptr, nullptr},
      // Appended to (>>), the file is cut back to its last whole line too, never below what it held.
      {"rows appended to a file at its size limit",
       "printf 'vorher\\n' >'" + rows + "'; ulimit -f 80; exec " + dump + " --status=/dev/null" + names + " >>'" + rows + "'",
       "tvldump: Ausgabe: " + efbig + "\n", &rows, &whole.out, "vorher\n"},
      {"rows of two jobs appended to a file at its size limit",
       "printf 'vorher\\n' >'" + rows + "'; ulimit -f 80; exec " + dump + " --jobs=2 --status=/dev/null" + names +
           " >>'" + rows + "'",
       "tvldump: Ausgabe: " + efbig + "\n", &rows, &whole.out, "vorher\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram({"/bin/sh", "-c", c.call}, {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
    if (c.file == nullptr) continue;
    std::string written = ReadAll(*c.file);
    ASSERT_EQ(written.compare(0, c.before.size(), c.before), 0) << "what the file held is lost";
    written.erase(0, c.before.size());
    EXPECT_GT(written.size(), 1000u);
    EXPECT_LT(written.size(), c.full->size());
    EXPECT_EQ(written.back(), '\n');
    EXPECT_EQ(c.full->compare(0, written.size(), written), 0) << "not a prefix of whole lines";
  }
}

// -o FILE and --output=FILE write the bytes standard output would get, and nothing to standard
// output; a file that cannot be made is a wrong call, before anything is converted.
TEST_F(DumpTest, OutputOptionWritesWhatStandardOutputWould) {
  const std::string a = dir.Write("a.TVL", testing::SampleFile());
  const std::string b = Log("b.TVL", {MakeEntry(lkDirCreated, "C:\\Gr\xFC\xDF" "e")});
  const std::string out = dir.File("rows");
  for (const char* format : {"--format=tsv", "--format=json", "--format=excel"}) {
    const RunResult standard = Dump({format, a, b});
    ASSERT_EQ(standard.status, 0) << standard.err;
    for (const std::vector<std::string>& option : {std::vector<std::string>{"-o", out},
                                                   std::vector<std::string>{"--output=" + out},
                                                   std::vector<std::string>{"--output", out}}) {
      SCOPED_TRACE(std::string(format) + " " + option[0]);
      dir.Write("rows", Bytes(5000, 'x'));  // an older file is replaced, not added to
      std::vector<std::string> args = {format};
      args.insert(args.end(), option.begin(), option.end());
      args.insert(args.end(), {a, b});
      const RunResult r = Dump(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(ReadAll(out) == standard.out);
    }
  }
  const RunResult missing = Dump({"-o", dir.File("fehlt/rows"), a});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tvldump: " + dir.File("fehlt/rows") + ": Datei kann nicht angelegt werden: " +
                             std::strerror(ENOENT) + "\n");
  // A wrong call changes nothing: no output is emptied, or made, unless every one can be opened.
  const std::string status = dir.Write("status", Bytes(3, 'x'));
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"--status=" + status, "-o", dir.File("fehlt/rows"), a},
        std::vector<std::string>{"-o", out, "--status=" + dir.File("fehlt/status"), a},
        std::vector<std::string>{"--status=" + dir.File("neu"), "-o", dir.File("fehlt/rows"), a}}) {
    SCOPED_TRACE(call[0]);
    dir.Write("rows", Bytes(5, 'y'));
    EXPECT_EQ(Dump(call).status, 2);
    EXPECT_EQ(ReadAll(status), "xxx");
    EXPECT_EQ(ReadAll(out), "yyyyy");
    EXPECT_NE(::access(dir.File("neu").c_str(), F_OK), 0);
  }
}

// A log in a folder that may not be searched, or that may not be read, is unreadable, not missing.
TEST_F(DumpTest, AFileThatMayNotBeReachedIsUnreadable) {
  const std::string folder = dir.File("gesperrt");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string behind = dir.Write("gesperrt/a.TVL", testing::SampleFile());
  const std::string unreadable = dir.Write("b.TVL", testing::SampleFile());
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  const std::string status = dir.File("status");
  std::vector<std::string> call = {TVLDUMP_PATH, "--status=" + status, behind, unreadable};
  if (::geteuid() == 0) {  // root may read anything: the check runs as nobody
    ASSERT_EQ(::chmod(status.c_str(), 0666) == 0 || errno == ENOENT, true);
    std::ofstream(status).close();
    ASSERT_EQ(::chmod(status.c_str(), 0666), 0);
    call.insert(call.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  const RunResult r = RunProgram(call);
  ::chmod(folder.c_str(), 0755);
  ::chmod(unreadable.c_str(), 0644);
  EXPECT_EQ(r.status, 1);
  const std::string denied = "Kein Zugriff auf die Datei: " + std::string(std::strerror(EACCES));
  EXPECT_EQ(r.err, "tvldump: " + behind + ": " + denied + "\ntvldump: " + unreadable + ": " + denied + "\n");
  const auto record = [&](const std::string& file, int fileIndex) {
    return "{\"file\":\"" + file + "\",\"fileIndex\":" + std::to_string(fileIndex) +
           ",\"status\":\"unreadable\",\"code\":\"access-denied\",\"entries\":0,\"entriesRead\":0,"
           "\"complete\":false,\"reason\":\"" +
           denied + "\"}\n";
  };
  EXPECT_EQ(ReadAll(status), record(behind, 0) + record(unreadable, 1));
}

// Names are taken from the list as they come: a file's rows go out before the next name is
// written, as a program that feeds names when logs arrive needs.
TEST_F(DumpTest, TheListIsReadAsItGoes) {
  const std::string a = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string b = Log("b.TVL", {MakeEntry(lkDirCreated, "C:\\B")});
  const std::string out = dir.File("out");
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    // The second name comes only once the first one's row is out; a tvldump that read the whole
    // list first would wait for ever (the timeout ends it).
    const std::string feed = "echo '" + a + "'; i=0; while [ ! -s '" + out + "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; echo '" + b + "'";
    const RunResult r = RunProgram({"/bin/sh", "-c",
                                    "rm -f '" + out + "'; (" + feed + ") | timeout 20 '" + TVLDUMP_PATH + "' " + jobs +
                                        " --no-filename --files-from=- >'" + out + "'"},
                                   {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(out), "Verzeichnis erstellt\tC:\\\\A\t\nVerzeichnis erstellt\tC:\\\\B\t\n");
  }
}

// The outputs as the user's shell treats them: a symbolic link to nothing is followed and its
// target made (before: refused, exit 2); the system's words where a name names nothing for a
// reason of its own (before: "Datei nicht gefunden" alone); a wrong call exits 2 and leaves every
// file as it was, a list that is a folder among them (before: the outputs emptied, exit 3).
TEST_F(DumpTest, OutputsAndNamesAsTheShellTreatsThem) {
  const std::string f = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string rows = "Verzeichnis erstellt\tC:\\\\A\t\n";
  for (const bool statusFile : {false, true}) {
    SCOPED_TRACE(statusFile ? "--status" : "-o");
    TempDir links;
    const std::string link = links.File("link");
    ASSERT_EQ(::symlink("ziel", link.c_str()), 0);
    const RunResult r = statusFile ? Dump({"--status=" + link, f}) : Dump({"-o", link, f});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string written = ReadAll(links.File("ziel"));
    EXPECT_TRUE(statusFile ? written.find("\"complete\":true") != std::string::npos : written == rows) << written;
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays a link
  }
  // A link that leads to itself, as input: the system's words.
  ASSERT_EQ(::symlink("loop.TVL", dir.File("loop.TVL").c_str()), 0);
  const RunResult loop = Dump({dir.File("loop.TVL")});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.err, "tvldump: " + dir.File("loop.TVL") + ": Datei nicht gefunden: " + std::strerror(ELOOP) + "\n");
  // A wrong call is named for what it is and changes nothing.
  const RunResult null = Dump({"--null"});
  EXPECT_EQ(null.status, 2);
  EXPECT_EQ(null.err.rfind("tvldump: --null gilt nur mit --files-from\n", 0), 0u) << null.err;
  const Bytes old = {'a', 'l', 't', '\n'};
  const std::string out = dir.Write("out.tsv", old), status = dir.Write("status.json", old);
  const RunResult folder = Dump({"--files-from=" + dir.path(), "-o", out, "--status=" + status});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, "tvldump: " + dir.path() + ": Datei kann nicht ge\xC3\xB6" "ffnet werden: " +
                            std::strerror(EISDIR) + "\n");
  EXPECT_EQ(ReadAll(out), "alt\n");
  EXPECT_EQ(ReadAll(status), "alt\n");
}

#ifdef TVL_FAULT_SHIM_PATH
// Whether every line of part is a line of whole, in the same order; names the first that is not.
::testing::AssertionResult IsSubsequenceOfLines(const std::string& part, const std::string& whole) {
  const std::vector<std::string> a = Lines(part), b = Lines(whole);
  std::size_t j = 0;
  for (const std::string& line : a) {
    while (j < b.size() && b[j] != line) ++j;
    if (j == b.size()) return ::testing::AssertionFailure() << "not in the whole output, or out of order: " << line;
    ++j;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> WithShim(std::vector<std::string> env) {
  env.push_back("LC_ALL=de_DE.UTF-8");
  env.push_back("LD_PRELOAD=" TVL_FAULT_SHIM_PATH);
  return env;
}

// No memory for a file's store (a tight address space): that file, and each after it that finds
// none either, is out of memory with a record of its own; the exit status says the output is
// incomplete.
TEST_F(DumpTest, NoMemoryForAStoreFailsEachFileAlone) {
  const std::string f = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    for (const char* format : {"--format=tsv", "--format=csv"}) {
      SCOPED_TRACE(std::string(jobs) + " " + format);
      const RunResult r = Dump({jobs, format, "--status=" + dir.File("status"), f, f}, WithShim({"TVL_FAIL_TABLE=1"}));
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.err, "tvldump: " + f + ": Zu wenig Arbeitsspeicher\ntvldump: " + f + ": Zu wenig Arbeitsspeicher\n");
      EXPECT_EQ(r.out, std::string(format) == "--format=csv" ? "Datei,Aktion,Daten (1),Daten (2)\r\n" : "");
      const auto record = [&](int fileIndex) {
        return "{\"file\":\"" + f + "\",\"fileIndex\":" + std::to_string(fileIndex) +
               ",\"status\":\"out-of-memory\",\"code\":\"out-of-memory\",\"entries\":0,\"entriesRead\":0,"
               "\"complete\":false,\"reason\":\"Zu wenig Arbeitsspeicher\"}\n";
      };
      EXPECT_EQ(ReadAll(dir.File("status")), record(0) + record(1));
    }
  }
}

// What the system says when it refuses a log names its outcome: memory that ran out is
// out-of-memory and an incomplete run, whichever call said so; a descriptor that cannot be looked
// at is a file that could not be opened, not a file of another kind.
TEST_F(DumpTest, TheSystemsRefusalIsNamedForWhatItSays) {
  const std::string f = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string cannotOpen = "Datei kann nicht ge\xC3\xB6" "ffnet werden: " + std::string(std::strerror(EIO));
  const struct {
    std::string fault;
    int exit;
    const char* status;
    const char* code;
    std::string reason;
  } cases[] = {
      {"TVL_FAIL_OPEN=a.TVL:" + std::to_string(ENOMEM), 3, "out-of-memory", "out-of-memory", "Zu wenig Arbeitsspeicher"},
      {"TVL_FAIL_FSTAT=a.TVL:" + std::to_string(ENOMEM), 3, "out-of-memory", "out-of-memory",
       "Zu wenig Arbeitsspeicher"},
      {"TVL_FAIL_OPEN=a.TVL:" + std::to_string(EIO), 1, "unreadable", "open-failed", cannotOpen},
      {"TVL_FAIL_FSTAT=a.TVL:" + std::to_string(EIO), 1, "unreadable", "open-failed", cannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const RunResult r = Dump({"--status=" + dir.File("status"), f}, WithShim({c.fault}));
    EXPECT_EQ(r.status, c.exit);
    EXPECT_EQ(r.err, "tvldump: " + f + ": " + c.reason + "\n");
    EXPECT_EQ(ReadAll(dir.File("status")),
              "{\"file\":\"" + f + "\",\"fileIndex\":0,\"status\":\"" + c.status + "\",\"code\":\"" + c.code +
                  "\",\"entries\":0,\"entriesRead\":0,\"complete\":false,\"reason\":\"" + c.reason + "\"}\n");
  }
}

// Memory that runs out while an output is opened is out of memory (before: a wrong call, exit 2),
// and nothing is changed. An output that cannot be looked at is not prepared: nothing is emptied
// and a status file made for the call is removed again (before: the status file was emptied
// first). An output that cannot be emptied after the status file that the call made was taken
// removes that file again and says so.
TEST_F(DumpTest, AnOpenThatFailsLeavesNoFileItMade) {
  const std::string f = Log("a.TVL", {MakeEntry(lkDirCreated, "C:\\A")});
  const std::string out = dir.File("rows.tsv"), status = dir.File("status.json");
  const std::string cannotMake = ": Datei kann nicht angelegt werden: " + std::string(std::strerror(EIO));
  const struct {
    std::string fault;
    bool statusThere;  // the status file exists before the call
    int exit;
    std::string err;
  } cases[] = {
      {"TVL_FAIL_OPEN=rows.tsv:" + std::to_string(ENOMEM), false, 3, out + ": Zu wenig Arbeitsspeicher\n"},
      {"TVL_FAIL_FSTAT=rows.tsv:" + std::to_string(EIO), false, 2, out + cannotMake + "\n"},
      {"TVL_FAIL_FSTAT=rows.tsv:" + std::to_string(EIO), true, 2, out + cannotMake + "\n"},
      {"TVL_FAIL_FTRUNCATE=rows.tsv:" + std::to_string(EIO), false, 3,
       out + cannotMake + "\ntvldump: " + status + ": angelegte Datei wieder entfernt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault + (c.statusThere ? " status there" : ""));
    dir.Write("rows.tsv", Bytes{'a', 'l', 't', '\n'});
    ::unlink(status.c_str());
    if (c.statusThere) dir.Write("status.json", Bytes{'a', 'l', 't', '\n'});
    const RunResult r = Dump({"-o", out, "--status=" + status, f}, WithShim({c.fault}));
    EXPECT_EQ(r.status, c.exit);
    EXPECT_EQ(r.err, "tvldump: " + c.err);
    EXPECT_EQ(ReadAll(out), "alt\n");
    if (c.statusThere) {
      EXPECT_EQ(ReadAll(status), "alt\n");
    } else {
      EXPECT_NE(::access(status.c_str(), F_OK), 0) << "a file the call made is left";
    }
  }
}

// A thread that cannot be started means one job less, down to none beside the main thread: the
// bytes are those of one job.
TEST_F(DumpTest, ThreadsThatCannotStartMeanFewerJobs) {
  std::vector<std::string> args = VariedSet(dir);
  args.insert(args.begin(), {"--format=json", "--status=" + dir.File("status")});
  const RunResult one = Dump(args);
  const std::string oneStatus = ReadAll(dir.File("status"));
  for (const char* started : {"TVL_FAIL_THREADS=0", "TVL_FAIL_THREADS=1"}) {
    SCOPED_TRACE(started);
    std::vector<std::string> jobs = args;
    jobs.insert(jobs.begin(), "--jobs=4");
    const RunResult r = Dump(jobs, WithShim({started}));
    EXPECT_EQ(r.status, one.status);
    EXPECT_TRUE(r.out == one.out) << "rows differ";
    EXPECT_EQ(r.err, one.err);
    EXPECT_EQ(ReadAll(dir.File("status")), oneStatus);
  }
}

// One allocation fails, at points spread over whole runs, or every allocation from a point on: in
// one and two jobs, in every format, with status records, the logs named on the command line with
// the rows on standard output or named in a list with the rows into a file (the pairs of these
// covered). No run aborts; each ends with whole lines only. Either the failure did not touch the
// output (the exit status and every byte are those of a run without it), or the exit status says
// the output is incomplete: then the rows are rows of the whole output in its order, stderr says
// that memory ran out, and the status file holds a record for every name (the whole run's, or
// out-of-memory) unless the run never began: then no file that the call made is left.
TEST_F(DumpTest, AllocationsThatFailAnywhereLeaveWholeLinesAndATruthfulStatus) {
  const std::vector<std::string> files = VariedSet(dir);
  const std::string status = dir.File("status"), count = dir.File("count"), rows = dir.File("rows");
  std::string names;
  for (const std::string& file : files) names += file + "\n";
  const std::string list = dir.Write("list", Bytes(names.begin(), names.end()));
  const char* const formats[] = {"--format=tsv", "--format=csv", "--format=json", "--format=excel"};
  int runs = 0, incomplete = 0;
  for (const std::size_t jobs : {1u, 2u}) {
    for (std::size_t f = 0; f < std::size(formats); ++f) {
      const bool listed = (jobs + f) % 2 == 0;
      std::vector<std::string> args = {"--jobs=" + std::to_string(jobs), formats[f], "--status=" + status};
      if (listed) {
        args.insert(args.end(), {"-o", rows, "--files-from=" + list});
      } else {
        args.insert(args.end(), files.begin(), files.end());
      }
      const auto rowsOf = [&](const RunResult& r) { return listed ? ReadAll(rows) : r.out; };
      ::unlink(rows.c_str());
      const RunResult whole = Dump(args, WithShim({"TVL_COUNT_ALLOC=" + count}));
      ASSERT_EQ(whole.status, 1) << whole.err;  // the set holds damaged and missing logs
      const std::string wholeRows = rowsOf(whole);
      const std::string wholeStatus = ReadAll(status);
      const std::vector<std::string> wholeRecords = Lines(wholeStatus);
      ASSERT_EQ(wholeRecords.size(), files.size());
      const unsigned long allocations = std::stoul(ReadAll(count));
      ASSERT_GT(allocations, 20u);
      std::vector<std::string> points;
      for (unsigned long k = 0; k < 30; ++k) points.push_back("TVL_FAIL_ALLOC=" + std::to_string(1 + k * allocations / 30));
      for (unsigned long k = 0; k < 10; ++k) {
        points.push_back("TVL_FAIL_ALLOC_FROM=" + std::to_string(1 + k * allocations / 10));
      }
      for (const std::string& point : points) {
        SCOPED_TRACE(args[0] + " " + formats[f] + (listed ? " listed " : " ") + point);
        ::unlink(status.c_str());
        ::unlink(rows.c_str());
        const RunResult r = Dump(args, WithShim({point}));
        ++runs;
        ASSERT_TRUE(r.status == whole.status || r.status == 3) << r.status << "\n" << r.err;
        const std::string records = ReadAll(status);
        const std::string written = rowsOf(r);
        if (r.status == whole.status) {
          EXPECT_TRUE(written == wholeRows) << "rows differ, yet the exit status says all is well";
          EXPECT_EQ(r.err, whole.err);
          EXPECT_EQ(records, wholeStatus);
          continue;
        }
        ++incomplete;
        EXPECT_TRUE(written.empty() || written.back() == '\n') << "half a line";
        EXPECT_TRUE(IsSubsequenceOfLines(written, wholeRows)) << "a row that the whole run does not write\n" << r.err;
        EXPECT_NE(r.err.find("Zu wenig Arbeitsspeicher"), std::string::npos) << r.err;
        for (const std::string& line : Lines(r.err)) EXPECT_EQ(line.rfind("tvldump: ", 0), 0u) << line;
        EXPECT_TRUE(r.err.empty() || r.err.back() == '\n');
        const std::vector<std::string> got = Lines(records);
        if (got.empty()) {  // the run never began: no rows, and no file it made
          EXPECT_EQ(written.find("Verzeichnis"), std::string::npos);
          EXPECT_NE(::access(status.c_str(), F_OK), 0) << "the status file is left";
          EXPECT_NE(::access(rows.c_str(), F_OK), 0) << "the rows' file is left";
          continue;
        }
        // A list that breaks off (no memory for the next name) leaves the names after it without
        // records, and says so.
        if (listed && got.size() < files.size()) {
          EXPECT_NE(r.err.find("tvldump: " + list + ": Zu wenig Arbeitsspeicher\n"), std::string::npos) << r.err;
        } else {
          ASSERT_EQ(got.size(), files.size()) << records;
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
          const std::string outOfMemory =
              "{\"file\":\"" + files[i] + "\",\"fileIndex\":" + std::to_string(i) + ",\"status\":\"out-of-memory\"";
          EXPECT_TRUE(got[i] == wholeRecords[i] || got[i].rfind(outOfMemory, 0) == 0) << got[i];
        }
      }
    }
  }
  EXPECT_GT(incomplete, runs / 3);  // the failures reached the files' conversion
}
#endif

}  // namespace
}  // namespace tvl
