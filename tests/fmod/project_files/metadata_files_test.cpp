#include "fmod/project_files/metadata_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ListXmlFiles, KeepsPlainXmlFilesInNameOrder) {
  TempDir dir;
  testing::write_file(dir / "b.xml", "");
  testing::write_file(dir / "c.txt", "");
  testing::write_file(dir / "A.XML", "");
  fs::create_directory(dir / "d.xml");
  testing::write_file(dir / "target.txt", "");
  fs::create_symlink(dir / "target.txt", dir / "e.xml");
  EXPECT_EQ(list_xml_files(dir.path()), (std::vector<fs::path>{dir / "A.XML", dir / "b.xml"}));
}

TEST(ListXmlFiles, UsesTheEnginesNameOrder) {
  TempDir dir;
  // Name order puts punctuation before digits and digits before letters; "file10" before "file9".
  for (const char* name : {"file9.xml", "file10.xml", "a_b.xml", "a b.xml", "Ab.xml", "ab.xml"}) {
    testing::write_file(dir / name, "");
  }
  EXPECT_EQ(list_xml_files(dir.path()),
            (std::vector<fs::path>{dir / "a b.xml", dir / "a_b.xml", dir / "ab.xml", dir / "Ab.xml",
                                   dir / "file10.xml", dir / "file9.xml"}));
}

TEST(ListXmlFiles, AnUnreadableFolderIsEmpty) {
  TempDir dir;
  EXPECT_TRUE(list_xml_files(dir / "missing").empty());
  testing::write_file(dir / "plain.xml", "");
  EXPECT_TRUE(list_xml_files(dir / "plain.xml").empty());
}

TEST(HasXmlExtension, TestsTheLowerCasedName) {
  struct Case {
    const char* name;
    bool xml;
  };
  const Case cases[] = {
      {"a.xml", true}, {"A.XML", true},    {"a.Xml", true},        {".xml", true},
      {"xml", false},  {"a.xmlx", false},  {"a_xml", false},       {"", false},
      {"a.xm", false}, {"\xFF.xml", true}, {"\xC3\x89.XML", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has_xml_extension(c.name), c.xml) << c.name;
}

TEST(ReadTextLossy, ValidTextComesBackUnchanged) {
  TempDir dir;
  const std::string bytes = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<objects>\xC3\xA9</objects>\n";
  testing::write_file(dir / "bom.xml", bytes);
  auto text = read_text_lossy(dir / "bom.xml");
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, bytes);  // the byte-order mark and the CRLF stay

  testing::write_file(dir / "empty.xml", "");
  text = read_text_lossy(dir / "empty.xml");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "");
}

TEST(ReadTextLossy, IllFormedBytesBecomeReplacementCharacters) {
  TempDir dir;
  // A lone continuation byte, a truncated three-byte sequence and an invalid lead byte.
  testing::write_file(dir / "bad.xml",
                      "a\x80"
                      "b\xE2\x82"
                      "c\xFF");
  auto text = read_text_lossy(dir / "bad.xml");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD");
}

TEST(ReadTextLossy, ReadsFilesLargerThanOneBuffer) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 50'000; ++i)
    bytes += "<value>" + std::to_string(i) + "</value>\n";
  testing::write_file(dir / "big.xml", bytes);
  auto text = read_text_lossy(dir / "big.xml");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, bytes);
}

// A file that shows a size of 0 but has text (the system's own files, like those under /proc,
// read a page at a time) is read to its end, not cut after its first read.
TEST(ReadTextLossy, ReadsAFileThatShowsNoSizeToItsEnd) {
  const char* const path = "/proc/kallsyms";
  std::string expected;
  {
    std::ifstream stream(path);
    expected.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  struct stat shown {};
  if (::stat(path, &shown) != 0 || shown.st_size != 0 || expected.size() < std::size_t{4} * 65536) {
    GTEST_SKIP() << "no large file of size 0 to read here";
  }
  auto text = read_text_lossy(path);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(text->size(), expected.size());
  EXPECT_EQ(*text, expected);
}

TEST(ReadTextLossy, FailsWithTheSystemsTextAlone) {
  TempDir dir;
  fs::create_directory(dir / "folder.xml");
  ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing.xml", "No such file or directory"},
      {dir / "folder.xml", "Is a directory"},
  };
  for (const auto& c : cases) {
    auto text = read_text_lossy(c.path);
    ASSERT_FALSE(text.has_value()) << c.path;
    EXPECT_EQ(text.error(), c.error);
  }
  // A FIFO without a writer must not block the reader.
  auto pipe = read_text_lossy(dir / "pipe.xml");
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(*pipe, "");
}

// The metadata that comes with the text is what a stat of the path gives, a link followed to its
// file; the text is read_text_lossy's; the failures are its failures.
TEST(ReadTextAndMetadata, GivesTheTextAndWhatAStatOfThePathGives) {
  TempDir dir;
  testing::write_file(dir / "real.xml", "<objects/>");
  testing::set_mtime_ms(dir / "real.xml", 1'600'000'000'123);
  fs::create_symlink(dir / "real.xml", dir / "link.xml");
  for (const char* name : {"real.xml", "link.xml"}) {
    auto read = read_text_and_metadata(dir / name);
    ASSERT_TRUE(read.has_value()) << read.error();
    struct stat expected {};
    ASSERT_EQ(::stat((dir / name).c_str(), &expected), 0);
    EXPECT_EQ(read->text, "<objects/>") << name;
    EXPECT_EQ(read->metadata.st_ino, expected.st_ino) << name;
    EXPECT_EQ(read->metadata.st_size, expected.st_size) << name;
    EXPECT_EQ(read->metadata.st_mtim.tv_sec, expected.st_mtim.tv_sec) << name;
    EXPECT_EQ(read->metadata.st_mtim.tv_nsec, expected.st_mtim.tv_nsec) << name;
  }
  fs::create_directory(dir / "folder.xml");
  fs::create_symlink(dir / "nowhere", dir / "dangling.xml");
  for (const char* name : {"missing.xml", "folder.xml", "dangling.xml"}) {
    auto read = read_text_and_metadata(dir / name);
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_EQ(read.error(), read_text_lossy(dir / name).error()) << name;
  }
}

}  // namespace
}  // namespace tolvaric::fmod
