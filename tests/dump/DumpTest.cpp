// tvldump end to end: the built binary on logs made by the test writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "LogWriter.h"

namespace tvl {
namespace {

using testing::BuildContent;
using testing::Bytes;
using testing::MakeEntry;
using testing::MakeFileBackup;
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

// Runs argv[0] with the given arguments and environment (plus PATH), stdin closed.
RunResult RunProgram(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {"LC_ALL=de_DE.UTF-8"}) {
  TempDir io;
  const std::string outPath = io.File("out"), errPath = io.File("err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(const_cast<char*>("PATH=/usr/bin:/bin"));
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

RunResult Dump(std::vector<std::string> args, const std::vector<std::string>& env = {"LC_ALL=de_DE.UTF-8"}) {
  args.insert(args.begin(), TVLDUMP_PATH);
  return RunProgram(args, env);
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
              "Registrywert gesetzt\ta\\tb\\nc\\rd\"e,f\\\\g\\0h\u20AC\u0081\u00FC\u00FF\tWert\n"
              "Unbekannte Daten, Code -7\t\t42\n");
  }
  {
    SCOPED_TRACE("csv");
    const RunResult r = Dump({"--format=csv", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Aktion,Daten (1),Daten (2)\r\n"
              "Registrywert gesetzt,\"a\tb\nc\rd\"\"e,f\\g" +
                  std::string("\0", 1) +
                  "h\u20AC\u0081\u00FC\u00FF\",Wert\r\n"
                  "\"Unbekannte Daten, Code -7\",,42\r\n");
  }
  {
    SCOPED_TRACE("json");
    const RunResult r = Dump({"--format", "json", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\"file\":\"" + f +
            "\",\"index\":0,\"kind\":4,\"action\":\"Registrywert gesetzt\","
            "\"data1\":\"a\\tb\\nc\\rd\\\"e,f\\\\g\\u0000h\u20AC\u0081\u00FC\u00FF\",\"data2\":\"Wert\"}\n"
            "{\"file\":\"" +
            f +
            "\",\"index\":1,\"kind\":-7,\"action\":\"Unbekannte Daten, Code -7\","
            "\"data1\":\"\",\"data2\":\"42\"}\n");
  }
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
      {"da_DK via LANG", {f}, {"LANG=da_DK.UTF-8"}, "12.00"},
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
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = Dump(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Aufruf: tvldump"), std::string::npos) << r.err;
  }
  const RunResult help = Dump({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: tvldump", 0), 0u);
  const RunResult version = Dump({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tvldump 1.0.0.4\n");
  const RunResult dashFile = Dump({"--", f});
  EXPECT_EQ(dashFile.status, 0);
}

TEST_F(DumpTest, ClosedPipeEndsQuietly) {
  const std::string big =
      Log("big.TVL", std::vector<TLogEntry>(4096, MakeEntry(lkDirCreated, std::string(200, 'x'))));
  const RunResult r = RunProgram(
      {"/bin/bash", "-c",
       std::string("'") + TVLDUMP_PATH + "' '" + big + "' | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"},
      {});
  EXPECT_EQ(r.out, "1\n");  // not killed by SIGPIPE (141)
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tvl
