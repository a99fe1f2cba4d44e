// The settings start-up and reset on real folders: a fresh settings file,
// files left by older versions, the backup offer, the journal files, the
// catalog seeding and RestoreDefaults.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/runtime_folder.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"
#include "settings/settings_schema_internal.h"
#include "settings/settings_startup_internal.h"
#include "platform/user_folders.h"
#include "testing/test_support.h"

namespace vx::detail {
namespace {

using vxtest::ReadFile;
using vxtest::WriteFile;

constexpr char kDocumentsGuid[] = "6v1vs2ce5u04p7su71u7qonmvc";

// Boxes shown during a test, answered with `answer`.
struct BoxRecorder {
  std::mutex mutex;
  std::vector<std::string> shown;
  int answer = platform::kAnswerYes;
  static int Show(void* context, unsigned, const char* text, const char* caption, unsigned) {
    auto* self = static_cast<BoxRecorder*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->shown.push_back(std::string(caption) + ": " + text);
    return self->answer;
  }
  static void Close(void*, unsigned) {}  // notices return at once
};

// A library folder, a per-user data folder and a home folder, all fresh.
class SettingsStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CreateDirectories(m_module);
    platform::CreateDirectories(m_data);
    platform::CreateDirectories(m_home);
    SetSettingsFoldersForTesting(m_module, m_data);
    platform::MessageBoxHandler handler;
    handler.show = &BoxRecorder::Show;
    handler.close = &BoxRecorder::Close;
    handler.context = &m_boxes;
    platform::SetMessageBoxHandler(&handler);
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    ClearSettingsFoldersForTesting();
  }

  std::string Folder() const { return m_data + "/Pelvo"; }
  std::string File() const { return Folder() + "/Pelvo.ini"; }
#ifdef _WIN32
  // The shell's documents folder: Windows keeps it apart from any HOME.
  std::string Documents() const {
    std::string path;
    platform::LocateDocumentsFolder(&path);
    return path;
  }
#else
  std::string Documents() const { return m_home + "/Documents"; }
#endif
  void Seed(const std::string& text) {
    platform::CreateDirectories(Folder());
    WriteFile(File(), text);
  }
  // The stored text of a property ("<absent>" when missing).
  std::string Value(const std::string& name) const {
    std::size_t u = name.find('_');
    std::string v;
    if (!platform::ReadProfileValue(File(), name.substr(0, u).c_str(), name.substr(u + 1).c_str(), &v))
      return "<absent>";
    return v;
  }
  std::vector<std::string> Section(const char* name) const {
    std::vector<std::string> lines;
    platform::ReadProfileSectionLines(File(), name, &lines);
    return lines;
  }
  void Start() { CnPropertiesImpl store; }

  vxtest::TempDir m_dir;
  std::string m_module = m_dir.File("lib");
  std::string m_data = m_dir.File("data");
  std::string m_home = m_dir.File("home");
  vxtest::ScopedEnv m_home_env{"HOME", m_home};
  vxtest::ScopedEnv m_config_env{"XDG_CONFIG_HOME", m_home + "/.config"};
  BoxRecorder m_boxes;
};

// The value a row of the schema leaves in a fresh settings file.
std::string FreshValue(const SchemaEntry& e, const std::string& folder) {
  switch (e.source) {
    case SchemaSource::kConstant:
      switch (e.kind) {
        case SchemaKind::kInt: return std::to_string(e.int_value);
        case SchemaKind::kDouble: {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%f", e.double_value);
          return buf;
        }
        case SchemaKind::kText: return e.text;
      }
      break;
    case SchemaSource::kChecksumFile: return folder + "/chksm";
    case SchemaSource::kDataFolder: return folder + "/Data";
    case SchemaSource::kEngineModule:
      return platform::SelfModuleDirectory() + "/" + e.text + platform::ModuleExtension();
    case SchemaSource::kBrowserVersion:
    case SchemaSource::kBrowserBuild: return "0";
    case SchemaSource::kUserName: return "<user>";
    case SchemaSource::kUserCompany:
    case SchemaSource::kUserCookies: return "";
  }
  return "?";
}

TEST_F(SettingsStartupTest, FreshStartWritesEveryDefault) {
  Start();
  // Every row's last registration decides the stored value; in a fresh file
  // (old version -1) that is the default, except where a later row of the
  // same name writes another one.
  std::map<std::string, std::string> expected;
  std::set<std::string> names;
  VersionConditions fresh = VersionConditions::For(-1.0);
  for (std::size_t b = 0; b < kSchemaAllBlockCount; ++b) {
    const SchemaBlock& block = kSchemaAllBlocks[b];
    for (std::size_t i = 0; i < block.count; ++i) {
      const SchemaEntry& e = block.entries[i];
      bool always;
      if (!ResolveSchemaMode(e.mode, fresh, &always)) continue;
      if (names.insert(e.name).second || always) expected[e.name] = FreshValue(e, Folder());
    }
  }
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    if (value == "<user>")
      EXPECT_NE(Value(name), "<absent>");
    else
      EXPECT_EQ(Value(name), value);
  }
  // Nothing else is in the file but the settings cipher's own key.
  std::set<std::string> in_file;
  std::string section;
  const std::string text = ReadFile(File());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);  // every line ends in CR LF
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (!line.empty() && line[0] == '[')
      section = line.substr(1, line.size() - 2);
    else
      in_file.insert(section + "_" + line.substr(0, line.find('=')));
  }
  std::set<std::string> wanted = names;
  EXPECT_EQ(in_file, wanted);
  // Spot checks written out by hand.
  EXPECT_EQ(Value("version_number"), "7.419000");
  EXPECT_EQ(Value("search_numberParallelDownloads"), "50");
  EXPECT_EQ(Value("search_numberParallelProcLoops"), "50");
  EXPECT_EQ(Value("search_show_mask"), "278880");
  EXPECT_EQ(Value("display_export_warning_limit"), "1048576");
  EXPECT_EQ(Value("display_keyword_color"), "4227072");
  EXPECT_EQ(Value("dochash_simil_param1"), "1.100000");
  EXPECT_EQ(Value("display_tab_appearance"), "0 14465208 -11 0 0 0 700 0 0 0 0 1 2 1 34 MS Sans Serif");
  EXPECT_EQ(Value("engines_engine0"), "fgcd5dforjf4j9q7m6g2aoofs8");
  EXPECT_EQ(Value("engines_engine2"), "ojdqrajl7bsk3avk5f7ol8ph68");
  EXPECT_EQ(Value("HW_SEPnas"), "105");
  EXPECT_EQ(Value("user_IeBuild"), "0");
  EXPECT_EQ(Value("data_dir"), Folder() + "/Data");
  EXPECT_EQ(Value("engineDLLs_main"), platform::SelfModuleDirectory() + "/semain" + platform::ModuleExtension());
  // No catalog list, so nothing is seeded; no backup question.
  EXPECT_EQ(Value("SearchEngineCatalogDef_item0"), "<absent>");
  EXPECT_TRUE(Section("LocalDirectoryEngineDirectories").empty());
  EXPECT_TRUE(m_boxes.shown.empty());
  EXPECT_EQ(names.size(), 199u);
}

TEST_F(SettingsStartupTest, LaterStartKeepsChoicesAndWritesNothing) {
  Start();
  CnPropertiesImpl store;
  store.SetPropertyValue("search_max", 99, CnProperties::SetAlways);
  store.SetPropertyValue("search_HwDepth", 7, CnProperties::SetAlways);
  store.SetPropertyValue("engines_engine0", "", CnProperties::SetAlways);
  Start();
  EXPECT_EQ(Value("search_max"), "99");
  EXPECT_EQ(Value("search_HwDepth"), "3");
  EXPECT_EQ(Value("engines_engine0"), "");  // the engine list is not seeded again

  // A start that finds every default in place leaves the file as it is.
#ifdef _WIN32
  // No inode numbers here: the modification time, to the clock's 100 ns.
  const auto before = std::filesystem::last_write_time(File());
  Start();
  EXPECT_EQ(before, std::filesystem::last_write_time(File()));
#else
  struct stat before, after;
  ASSERT_EQ(::stat(File().c_str(), &before), 0);
  Start();
  ASSERT_EQ(::stat(File().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
#endif
}

TEST_F(SettingsStartupTest, UpgradesFilesOfOlderVersions) {
  struct Case {
    const char* version;
    const char* columns;     // display_sr_ColumnsOrder afterwards
    const char* ws_columns;  // display_ws_ColumnsOrder afterwards
    const char* hw;          // HW_SEEmbo afterwards
    const char* unviewed;    // display_Unviewed_Results_appearance afterwards
    const char* downloads;   // search_numberParallelDownloads afterwards
    const char* ws_cache;    // system_ws_cache afterwards
  } cases[] = {
      {"6.0", "0 1 2 3 4 5 7 6 8 9 10 12 11", "0 1 2 3 4 5 6 7 8 9 10 11", "205",
       "4194432 16777215 -12 0 0 0 700 0 0 0 0 3 2 1 34 Microsoft Sans Serif", "50", "3"},
      // 6.5 is above 6.13 as a number: its "HW" values stay.
      {"6.5", "0 1 2 3 4 5 7 6 8 9 10 12 11", "mine", "1", "mine", "50", "3"},
      {"7.0", "0 1 2 3 4 5 7 6 8 9 10 12 11", "mine", "1", "mine", "50", "3"},
      {"7.2", "mine", "mine", "1", "mine", "20", "9"},
      {"7.3", "mine", "mine", "1", "mine", "20", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Seed(std::string("[version]\r\nnumber=") + c.version +
         "\r\n[search]\r\nmax=99\r\nnumberParallelDownloads=20\r\n[system]\r\nws_cache=9\r\n"
         "[display]\r\nsr_ColumnsOrder=mine\r\nws_ColumnsOrder=mine\r\n"
         "Unviewed_Results_appearance=mine\r\n[HW]\r\nSEEmbo=1\r\n");
    Start();
    EXPECT_EQ(Value("version_number"), "7.419000");
    EXPECT_EQ(Value("search_max"), "99");
    EXPECT_EQ(Value("display_sr_ColumnsOrder"), c.columns);
    EXPECT_EQ(Value("display_ws_ColumnsOrder"), c.ws_columns);
    EXPECT_EQ(Value("HW_SEEmbo"), c.hw);
    EXPECT_EQ(Value("display_Unviewed_Results_appearance"), c.unviewed);
    EXPECT_EQ(Value("search_numberParallelDownloads"), c.downloads);
    EXPECT_EQ(Value("system_ws_cache"), c.ws_cache);
    // Below 7.0 the backup is offered (and here answered Yes).
    const bool offered = std::string(c.version) < "7.0";
    std::lock_guard<std::mutex> lock(m_boxes.mutex);
    EXPECT_EQ(m_boxes.shown.size(), offered ? 2u : 0u);
    m_boxes.shown.clear();
  }
}

TEST_F(SettingsStartupTest, VeryOldFileIsStartedAfreshAndBackedUp) {
  Seed("[version]\r\nnumber=2.0\r\n[search]\r\nmax=99\r\n[custom]\r\nx=1\r\n");
  platform::CreateDirectories(Folder() + "/Data/Searches");
  WriteFile(Folder() + "/Data/Searches/s1.txt", "search one");
  Start();
  EXPECT_EQ(Value("custom_x"), "<absent>");
  EXPECT_EQ(Value("search_max"), "30");
  EXPECT_EQ(Value("system_chksm"), Folder() + "/chksm");
  EXPECT_EQ(Value("display_sr_ColumnsOrder"), "0 1 2 3 4 5 7 6 8 9 10 12 11");
  ASSERT_EQ(m_boxes.shown.size(), 2u);
  EXPECT_EQ(m_boxes.shown[0],
            "Backup: Even though it may take some time we highly recommend you to backup\n"
            "your data. Would you like to backup your Searches and Folders? ");
  EXPECT_EQ(m_boxes.shown[1], "Backup: Please wait while PELVO saves your searches and folders.");
  EXPECT_EQ(ReadFile(Folder() + "/Data_backup/Searches/s1.txt"), "search one");
}

TEST_F(SettingsStartupTest, BackupDeclinedCopiesNothing) {
  Seed("[version]\r\nnumber=6.9\r\n");
  platform::CreateDirectories(Folder() + "/Data");
  m_boxes.answer = platform::kAnswerNo;
  Start();
  ASSERT_EQ(m_boxes.shown.size(), 1u);
  EXPECT_FALSE(vxtest::FileExists(Folder() + "/Data_backup"));
}

TEST_F(SettingsStartupTest, BadVersionsAndDataFoldersKeepOtherSettings) {
  const char* versions[] = {"abc", "-5", "1e999", "99999999999999999999", "", "nan"};
  for (const char* version : versions) {
    SCOPED_TRACE(version);
    // A data folder that does not exist (the backup finds nothing to copy).
    Seed(std::string("[version]\r\nnumber=") + version +
         "\r\n[search]\r\nmax=99\r\n[user]\r\nemail=a@b\r\n[data]\r\ndir=/nonexistent/Data\r\n");
    Start();
    EXPECT_EQ(Value("version_number"), "7.419000");
    EXPECT_EQ(Value("search_max"), "99");
    EXPECT_EQ(Value("user_email"), "a@b");
  }
  // A relative data folder is never copied (it would copy the current folder).
  Seed("[version]\r\nnumber=5.0\r\n[data]\r\ndir=relative\r\n");
  Start();
  EXPECT_FALSE(vxtest::FileExists("relative_backup"));
}

TEST_F(SettingsStartupTest, JournalFiles) {
  Start();
  const std::string vizodud = ReadFile(Folder() + "/Vizodud.ini");
  EXPECT_EQ(vizodud.substr(0, 41), "Diabetes care;;;Ovid Technologies, Inc.;\n");
  std::size_t lines = 0;
  for (char c : vizodud) lines += c == '\n';
  EXPECT_EQ(lines, 23u);
  EXPECT_NE(vizodud.find("\nArch Dis Child Fetal Neonatal Ed;;;Ovid Technologies, Inc.;\nNeurology;;;Ovid "
                         "Technologies, Inc.;\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(Folder() + "/ZOraZer.ini"), "J Am Soc Nephrol;;;Ovid Technologies, Inc.;\n");

  WriteFile(Folder() + "/Vizodud.ini", "edited");
  WriteFile(Folder() + "/ZOraZer.ini", "edited");
  Start();
  EXPECT_EQ(ReadFile(Folder() + "/Vizodud.ini"), vizodud);
  EXPECT_EQ(ReadFile(Folder() + "/ZOraZer.ini"), "edited");
}

TEST_F(SettingsStartupTest, JournalFilesThatCannotBeWrittenAreSkipped) {
  // Folders where the files should be: neither can be opened as a file.
  platform::CreateDirectories(Folder() + "/Vizodud.ini");
  platform::CreateDirectories(Folder() + "/ZOraZer.ini");
  Start();
  EXPECT_EQ(Value("search_max"), "30");
  EXPECT_EQ(Value("HW_SEPnas"), "105");
}

// The journal files are replaced, never opened through what stands under
// their names: a planted link's target is never written or created, and a
// fifo hangs nobody.
TEST_F(SettingsStartupTest, JournalFilesAreNeverWrittenThroughLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege and fifos do not exist on Windows";
#else
  platform::CreateDirectories(Folder());
  const std::string victim = m_dir.File("victim"), absent = m_dir.File("absent");
  WriteFile(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), (Folder() + "/Vizodud.ini").c_str()), 0);
  ASSERT_EQ(::symlink(absent.c_str(), (Folder() + "/ZOraZer.ini").c_str()), 0);
  Start();
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(vxtest::FileExists(absent));
  struct stat st;
  ASSERT_EQ(::lstat((Folder() + "/Vizodud.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(Folder() + "/Vizodud.ini").substr(0, 13), "Diabetes care");
  ASSERT_EQ(::lstat((Folder() + "/ZOraZer.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // something is there: left alone

  ASSERT_EQ(::unlink((Folder() + "/Vizodud.ini").c_str()), 0);
  ASSERT_EQ(::mkfifo((Folder() + "/Vizodud.ini").c_str(), 0600), 0);
  Start();
  ASSERT_EQ(::lstat((Folder() + "/Vizodud.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Nothing is left beside them.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3u);  // Pelvo.ini and the two journal files
#endif
}

// A fifo where the settings file would be hangs no start: beside the
// library it is not a settings file; in the data folder the start goes on
// without a file.
TEST_F(SettingsStartupTest, FifoInPlaceOfTheSettingsFileHangsNobody) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fifos in the file system";
#else
  ASSERT_EQ(::mkfifo((m_module + "/Pelvo.ini").c_str(), 0600), 0);
  Start();
  EXPECT_EQ(Value("search_max"), "30");
  platform::CreateDirectories(m_dir.File("data2/Pelvo"));
  SetSettingsFoldersForTesting(m_dir.File("lib2"), m_dir.File("data2"));
  ASSERT_EQ(::mkfifo(m_dir.File("data2/Pelvo/Pelvo.ini").c_str(), 0600), 0);
  CnPropertiesImpl store;
  EXPECT_EQ(store.GetIntPropertyValue("search_max"), -1);
#endif
}

// A writable settings file beside the library, in a folder the user cannot
// write, gets the defaults: the lock lives elsewhere and the file is
// written in place. It stays root's file with its mode.
TEST_F(SettingsStartupTest, SettingsBesideTheLibraryInAFolderTheUserCannotWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "acting as another user needs root's setuid, which Windows lacks";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(m_module.c_str(), 0755), 0);
  const std::string file = m_module + "/Pelvo.ini";
  WriteFile(file, "[search]\r\nmax=99\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(vxtest::RunChild("SettingsStartupChild.StartAsUnprivilegedUser", m_module), 0);
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("number=7.419000"), std::string::npos) << text;
  EXPECT_NE(text.find("max=99"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
#endif
}

TEST(SettingsStartupChild, StartAsUnprivilegedUser) {
#ifdef _WIN32
  GTEST_SKIP() << "acting as another user needs root's setuid, which Windows lacks";
#else
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  ASSERT_EQ(::setgid(65534), 0);
  ASSERT_EQ(::setuid(65534), 0);
  vxtest::TempDir runtime;
  platform::SetUserRuntimeFolderForTesting(runtime.File("run"));
  SetSettingsFoldersForTesting(vxtest::ChildArg(), "");
  {
    CnPropertiesImpl store;
    EXPECT_EQ(store.GetIntPropertyValue("search_max"), 99);
    store.SetPropertyValue("search_max", 99, CnProperties::SetAlways);
  }
  platform::SetUserRuntimeFolderForTesting("");
#endif
}

TEST_F(SettingsStartupTest, JournalFilesStayInTheDataFolderWhenSettingsLieBesideTheLibrary) {
  WriteFile(m_module + "/Pelvo.ini", "");
  Start();
  EXPECT_NE(ReadFile(m_module + "/Pelvo.ini").find("number=7.419000"), std::string::npos);
  EXPECT_TRUE(vxtest::FileExists(Folder() + "/Vizodud.ini"));
  EXPECT_FALSE(vxtest::FileExists(m_module + "/Vizodud.ini"));
}

TEST_F(SettingsStartupTest, SeedsTheMyDocumentsCatalog) {
  Seed("[SearchEngineCatalogDef]\r\nitem0=PubMed\r\nitem4=Other\r\n");
  Start();
  EXPECT_EQ(Value("SearchEngineCatalogDef_item5"), "My Documents");
  EXPECT_EQ(Value("LocalDirectoryEngineDirectories_item1"), Documents());
  EXPECT_EQ(Value("SearchEngineCatalogDef My Documents_item0"), std::string(kDocumentsGuid) + ",1");
  struct stat st;
  EXPECT_EQ(::stat(Documents().c_str(), &st), 0);
  // Seeded once: a later start adds nothing.
  Start();
  EXPECT_EQ(Section("SearchEngineCatalogDef").size(), 3u);
  EXPECT_EQ(Section("LocalDirectoryEngineDirectories").size(), 1u);
}

TEST_F(SettingsStartupTest, CatalogSeedingEdgeCases) {
  // A last key that is not "item" and a number counts as item 0.
  Seed("[SearchEngineCatalogDef]\r\nitem0=PubMed\r\npropCurrent=PubMed\r\n");
  Start();
  EXPECT_EQ(Value("SearchEngineCatalogDef_item1"), "My Documents");
  EXPECT_EQ(Value("SearchEngineCatalogDef_item0"), "PubMed");

  // Another engine's entry in item0: the folder is listed once, whatever
  // the number of starts, and item0 stays.
  Seed("[SearchEngineCatalogDef]\r\nitem0=My Documents\r\n"
       "[SearchEngineCatalogDef My Documents]\r\nitem0=abcdef,1\r\n"
       "[LocalDirectoryEngineDirectories]\r\nitem3=/elsewhere\r\n");
  Start();
  Start();
  Start();
  EXPECT_EQ(Value("SearchEngineCatalogDef My Documents_item0"), "abcdef,1");
  EXPECT_EQ(Section("LocalDirectoryEngineDirectories"),
            (std::vector<std::string>{"item3=/elsewhere", "item4=" + Documents()}));
  EXPECT_EQ(Section("SearchEngineCatalogDef").size(), 1u);

  // A catalog list whose lines hold no '=' still gets the item, numbered 1.
  Seed("[SearchEngineCatalogDef]\r\njunk\r\n");
  Start();
  EXPECT_EQ(Value("SearchEngineCatalogDef_item1"), "My Documents");
}

TEST(SettingsStartupText, CatalogNumbersAndAlertNames) {
  EXPECT_EQ(CatalogItemNumber("item4"), 4);
  EXPECT_EQ(CatalogItemNumber("item"), 0);
  EXPECT_EQ(CatalogItemNumber("itemX"), 0);
  EXPECT_EQ(CatalogItemNumber("propCurrent"), 0);
  EXPECT_EQ(CatalogItemNumber("ab"), 0);
  EXPECT_EQ(CatalogItemNumber("item-3"), -3);
  EXPECT_LT(CatalogItemNumber("item99999999999999999999999"), 10000000000000000LL);

  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"A:B:", {"A", "B"}},
      {"A:B", {"A"}},
      {":A:", {}},
      {"", {}},
      {"A::B:", {"A", "", "B"}},
      {"A:A:", {"A"}},
      {"A" + std::string(10000, ':'), {"A", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(ParseAlertNames(c.text), c.names);
  }
}

TEST_F(SettingsStartupTest, RestoreDefaultsKeepsUserValuesAndAlerts) {
  struct Case {
    const char* names;
    bool a, b;
  } cases[] = {{"A:B:", true, true}, {"A:B", true, false}, {":A", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    Seed(std::string("[version]\r\nnumber=7.419000\r\n[search]\r\nmax=99\r\n[user]\r\nemail=a@b\r\n"
                     "phone=555\r\nname=Ann\r\n[daro]\r\nruve_home_base=x\r\n[AlertNames]\r\nnames=") +
         c.names + "\r\n[A]\r\nitem0=q1\r\nitem1=q2\r\n[B]\r\nitem0=q3\r\n");
    CnPropertiesImpl store;
    store.RestoreDefaults();
    EXPECT_EQ(Value("search_max"), "30");
    EXPECT_EQ(Value("user_email"), "a@b");
    EXPECT_EQ(Value("user_phone"), "555");
    EXPECT_EQ(Value("user_name"), "Ann");
    EXPECT_EQ(Value("user_title"), "");
    EXPECT_EQ(Value("daro_ruve_home_base"), "");
    EXPECT_EQ(Value("AlertNames_names"), c.names);
    EXPECT_EQ(Section("A"), c.a ? (std::vector<std::string>{"item0=q1", "item1=q2"})
                                : std::vector<std::string>{});
    EXPECT_EQ(Section("B"), c.b ? std::vector<std::string>{"item0=q3"} : std::vector<std::string>{});
    EXPECT_EQ(Value("version_number"), "7.419000");
  }
}

// A value that another writer stores while RestoreDefaults runs is kept:
// the values the reset keeps are read under the same lock as the rest, so
// the write waits until the reset is done instead of being reverted.
TEST_F(SettingsStartupTest, RestoreDefaultsKeepsAConcurrentWrite) {
  Seed("[version]\r\nnumber=7.419000\r\n[user]\r\nemail=old\r\n");
  CnPropertiesImpl store;
  std::future<void> writer;
  SetRestoreDefaultsHookForTesting([&] {
    const std::string file = File();
    writer = std::async(std::launch::async, [file] {
      platform::WriteProfileString(file, "user", "email", "new");
    });
    // Give the writer its chance: it ends at once unless the reset holds
    // the lock.
    writer.wait_for(std::chrono::milliseconds(300));
  });
  store.RestoreDefaults();
  SetRestoreDefaultsHookForTesting(nullptr);
  writer.wait();
  EXPECT_EQ(Value("user_email"), "new");
  EXPECT_EQ(Value("search_max"), "30");
}

TEST_F(SettingsStartupTest, RestoreDefaultsWithAwkwardAlertNames) {
  const std::string many = "A" + std::string(10000, ':');
  Seed("[AlertNames]\r\nnames=" + many + "\r\n[A]\r\nitem0=q\r\n");
  CnPropertiesImpl store;
  store.RestoreDefaults();
  EXPECT_EQ(Value("AlertNames_names"), many);  // kept whole, not cut to 1,023 characters
  EXPECT_EQ(Section("A"), std::vector<std::string>{"item0=q"});

  // Names holding '_', '=' or '[': each stays in its own section or, where
  // no section of that name can be written, is left out; nothing else is lost.
  Seed("[user]\r\nemail=a@b\r\n[AlertNames]\r\nnames=x_y:p=q:r[s:\r\n[x_y]\r\nitem0=1\r\n"
       "[p=q]\r\nitem0=2\r\n[x]\r\nitem0=other\r\n");
  store.RestoreDefaults();
  EXPECT_EQ(Section("x_y"), std::vector<std::string>{"item0=1"});
  EXPECT_EQ(Section("p=q"), std::vector<std::string>{"item0=2"});
  EXPECT_TRUE(Section("x").empty());  // a section that no alert names is reset
  EXPECT_EQ(Value("user_email"), "a@b");
  EXPECT_EQ(Value("AlertNames_names"), "x_y:p=q:r[s:");
}

// A store that dies in the middle of a reset, after the defaults were
// registered again but before the user's values were written back.
class DyingStore : public CnPropertiesImpl {
 public:
  using CnPropertiesImpl::SetPropertyValue;
  void SetPropertyValue(const vxstring& name, const char* value, SetMode mode) override {
    if (std::string(name.c_str()) == "user_email") std::_Exit(7);
    CnPropertiesImpl::SetPropertyValue(name, value, mode);
  }
};

TEST_F(SettingsStartupTest, ChildDiesDuringRestoreDefaults) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  SetSettingsFoldersForTesting(m_module, vxtest::ChildArg());
  DyingStore store;
  store.RestoreDefaults();
}

TEST_F(SettingsStartupTest, RestoreDefaultsKilledHalfwayLosesNothing) {
  const std::string text =
      "[version]\r\nnumber=7.419000\r\n[user]\r\nemail=a@b\r\n[AlertNames]\r\nnames=A:\r\n[A]\r\n"
      "item0=q1\r\n";
  Seed(text);
  Start();
  const std::string before = ReadFile(File());
  EXPECT_EQ(vxtest::RunChild("SettingsStartupTest.ChildDiesDuringRestoreDefaults", m_data), 7);
  EXPECT_EQ(ReadFile(File()), before);
  EXPECT_EQ(Value("user_email"), "a@b");
  EXPECT_EQ(Section("A"), std::vector<std::string>{"item0=q1"});
}

}  // namespace
}  // namespace vx::detail
