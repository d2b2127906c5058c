/*
 * Tests ParseCommandLine and the helpers it relies on: start modes from the first parameter, the
 * uninstall directory, the mailto text taken from the raw command line, import files given as
 * paths or file URIs, the requested user, and the hand-off kind for a running instance.
 * ParseMailto is then checked for field selection, percent decoding, removal of line breaks and
 * NUL, and its input limit.
 */
#include "app/CommandLine.h"
#include "app/Instance.h"
#include "app/Mailto.h"
#include "support/TestSupport.h"

using namespace velmor;
using velmor::test::TTempDir;

TEST(CommandLine, ModesFromTheFirstParameter) {
  struct Case {
    std::vector<std::string> args;
    TStartMode mode;
  } cases[] = {
      {{}, TStartMode::Normal},
      {{"-Reinstall"}, TStartMode::Reinstall},
      {{"-reinstall"}, TStartMode::Normal},  // exact case only
      {{"-ShowIcons"}, TStartMode::ShowIcons},
      {{"-HideIcons"}, TStartMode::HideIcons},
      {{"-HideIconsX"}, TStartMode::Normal},  // whole parameter only
      {{"-Ana"}, TStartMode::Analyze},
      {{"-ana"}, TStartMode::Analyze},        // any case
      {{"-Analyse"}, TStartMode::Analyze},    // prefix of 4 characters
      {{"-User=Bob", "-Ana"}, TStartMode::Normal},  // only the first parameter counts
      {{"-1Uni$nst2:/opt/velmor"}, TStartMode::Uninstall},
      {{"-1uni$nst2:/opt/velmor"}, TStartMode::Normal},
  };
  for (const Case& c : cases) {
    // argv[0] is the program path, so the case's parameters start at index 1.
    std::vector<std::string> argv{"/usr/bin/velmor"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(ParseCommandLine(argv).mode, c.mode) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(CommandLine, UninstallDirectoryRunsToTheEndOfTheLine) {
  TCommandLine cl = ParseCommandLine({"/usr/bin/velmor", "-1Uni$nst2:/opt/my", "velmor", "dir"});
  // The remaining arguments are joined with spaces and a slash is appended; an empty or relative
  // directory gives "".
  EXPECT_EQ(cl.installDir, "/opt/my velmor dir/");
  EXPECT_EQ(ParseCommandLine({"velmor", "-1Uni$nst2:"}).installDir, "");
  EXPECT_EQ(ParseCommandLine({"velmor", "-1Uni$nst2:relative"}).installDir, "");
}

TEST(CommandLine, MailtoTextIsTheRestOfTheRawLine) {
  struct Case {
    std::string raw, mailto;
  } cases[] = {
      {"velmor mailto:x?subject=Hi", "x?subject=Hi"},
      {"velmor   MAILTO:a@b.c?subject=Hi there  ", "a@b.c?subject=Hi there"},
      {"\"/opt/my velmor/velmor\" mailto:a@b", "a@b"},
      {"  \"\"velmor mailto:a@b", "a@b"},  // leading blanks and an empty quote pair
      {"velmor mailto:", ""},
      {"velmor", ""},
      {"velmor x mailto:a@b", ""},  // must begin the rest of the line
      {"mailto:a@b", ""},           // the first token is the program
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMailtoArgument(c.raw), c.mailto) << c.raw;
  // The program name token is bounded; what follows a too long name is still read.
  std::string longName(kMaxProgramNameChars, 'v');
  // The program token is cut at kMaxProgramNameChars, so "mailto:" following it directly is still
  // found.
  EXPECT_EQ(ReadMailtoArgument(longName + "mailto:z"), "z");
  // An argument with a space is quoted when the raw line is rebuilt.
  EXPECT_EQ(RawCommandLine({"/opt/my velmor/velmor", "mailto:a@b", "x"}), "\"/opt/my velmor/velmor\" mailto:a@b x");
}

TEST(CommandLine, ImportFileUserAndMailtoPrecedence) {
  TTempDir dir;
  velmor::test::WriteFile(dir.File("msg.eml"), "x");
  velmor::test::WriteFile(dir.File("-dash.eml"), "x");

  TCommandLine cl = ParseCommandLine({"velmor", "-dash.eml", "missing.eml", "msg.eml", "-Loader"}, dir.Path());
  // "-dash.eml" exists but is skipped for its leading dash, missing.eml does not exist, so msg.eml
  // is taken and made absolute against the given directory.
  EXPECT_EQ(cl.importFile, dir.File("msg.eml"));  // relative made absolute, "-" skipped
  EXPECT_EQ(cl.mode, TStartMode::Normal);

  cl = ParseCommandLine({"velmor", "mailto:a@b", dir.File("msg.eml")});
  // Arguments after the mailto link join its text, and then no import file is chosen.
  EXPECT_EQ(cl.mailtoText, "a@b " + dir.File("msg.eml"));
  EXPECT_EQ(cl.importFile, "");  // a mailto text wins

  cl = ParseCommandLine({"velmor", "mailto:", "msg.eml"}, dir.Path());
  EXPECT_EQ(cl.mailtoText, " msg.eml");  // the whole rest of the line, untrimmed

  cl = ParseCommandLine({"velmor", "mailto:"}, dir.Path());
  EXPECT_EQ(cl.mailtoText, "");
  EXPECT_EQ(cl.importFile, "");

  cl = ParseCommandLine({"velmor", "file://" + dir.File("msg%2Eeml")});
  // The %2E in the URI is decoded, so the existing msg.eml is found.
  EXPECT_EQ(cl.importFile, dir.File("msg.eml"));  // as a desktop launcher passes it
  cl = ParseCommandLine({"velmor", dir.Path()});
  EXPECT_EQ(cl.importFile, "");  // a directory is no file

  cl = ParseCommandLine({"velmor", "-ana", "-user=  Bob ", "-User=Eve"});
  // The value is trimmed and the first -User wins; "-ana" as the first parameter still sets the
  // mode.
  EXPECT_EQ(cl.requestedUser, "Bob");
  EXPECT_EQ(cl.mode, TStartMode::Analyze);
  // Only the first "=" splits, so the name keeps the rest.
  EXPECT_EQ(ParseCommandLine({"velmor", "-User=a=b"}).requestedUser, "a=b");

  // The desktop entry's "Check for & send EMail": a plain start otherwise.
  cl = ParseCommandLine({"velmor", "-User=Bob", "-checkmail"});
  EXPECT_TRUE(cl.checkAndSend);
  EXPECT_EQ(cl.mode, TStartMode::Normal);
  EXPECT_EQ(HandOffRequestFor(cl).kind, THandOffKind::CheckAndSend);
  // "-CheckMailNow" is not taken for "-checkmail".
  EXPECT_FALSE(ParseCommandLine({"velmor", "-CheckMailNow"}).checkAndSend);
  cl.mailtoText = "x";
  EXPECT_EQ(HandOffRequestFor(cl).kind, THandOffKind::Mailto) << "a mailto link comes first";
}

TEST(CommandLine, FileUris) {
  EXPECT_EQ(LocalPathFromFileUri("file:///tmp/a%20b.eml"), "/tmp/a b.eml");
  // The scheme matches in any case and "localhost" counts as local; any other host, an encoded NUL
  // or a plain path gives "".
  EXPECT_EQ(LocalPathFromFileUri("FILE://localhost/x"), "/x");
  EXPECT_EQ(LocalPathFromFileUri("file://host/x"), "");
  EXPECT_EQ(LocalPathFromFileUri("file:///a%00b"), "");
  EXPECT_EQ(LocalPathFromFileUri("/plain/path"), "");
  // A relative path is joined to the base with its "./" dropped; an absolute path is kept.
  EXPECT_EQ(MakeAbsolutePath("./a/b", "/home/u"), "/home/u/a/b");
  EXPECT_EQ(MakeAbsolutePath("/abs", "/home/u"), "/abs");
}

TEST(Mailto, ParsesFieldsAsAMailtoLinkGivesThem) {
  struct Case {
    std::string text, address, subject, cc, bcc;
  } cases[] = {
      {"x?subject=Hi%20there&cc=y", "x", "Hi there", "y", ""},
      {"a@b.c", "a@b.c", "", "", ""},
      {"a@b?Subject=One&SUBJECT=Two&BCC=z&to=t&body=b&x=1", "a@b", "Two", "", "z"},
      {"J%C3%B6rg%40x.de?subject=%e2%82%ac", "J\xC3\xB6rg@x.de", "\xE2\x82\xAC", "", ""},
      {"a@b?subject=%4", "a@b", "\x04", "", ""},          // one hex digit
      {"a@b?subject=100%&cc=%zz", "a@b", "100", "zz", ""},  // "%" without digits adds nothing
      {"a@b?subject=a%2Bb+c", "a@b", "a+b+c", "", ""},      // "+" stays
      {"?subject=s", "", "s", "", ""},
      {"a@b?", "a@b", "", "", ""},
      {"a@b?&&subject", "a@b", "", "", ""},
  };
  for (const Case& c : cases) {
    TMailtoFields f = ParseMailto(c.text);
    EXPECT_EQ(f.address, c.address) << c.text;
    EXPECT_EQ(f.subject, c.subject) << c.text;
    EXPECT_EQ(f.cc, c.cc) << c.text;
    EXPECT_EQ(f.bcc, c.bcc) << c.text;
  }
}

TEST(Mailto, DecodedLineBreaksCannotInjectHeaders) {
  TMailtoFields f = ParseMailto("victim%0D%0ABcc:%20spy@evil?subject=Hi%0d%0aBcc: spy@evil%00&cc=a%0Ab");
  // CR, LF and NUL are removed after decoding in every field, so the text around them is joined.
  EXPECT_EQ(f.address, "victimBcc: spy@evil");
  EXPECT_EQ(f.subject, "HiBcc: spy@evil");
  EXPECT_EQ(f.cc, "ab");
  for (const std::string* v : {&f.address, &f.subject, &f.cc, &f.bcc})
    EXPECT_EQ(v->find_first_of(std::string("\r\n\0", 3)), std::string::npos);
}

TEST(Mailto, InputIsBounded) {
  std::string text = "a@b?subject=" + std::string(kMaxMailtoChars, 's') + "&cc=late";
  TMailtoFields f = ParseMailto(text);
  // The whole text is cut at kMaxMailtoChars: "a@b?subject=" uses 12 characters, so the subject
  // keeps the rest and "&cc=late" is never reached.
  EXPECT_EQ(f.subject.size(), kMaxMailtoChars - 12);
  EXPECT_EQ(f.cc, "");
}
