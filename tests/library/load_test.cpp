/*
 * Checks how load turns a data folder into a Library. It creates the library folder and reads
 * state.json and history.json. A rejected state is kept beside it as state.json.broken-*, and the
 * newest daily copy that reads is taken, or else the defaults. The start is refused when
 * state.json cannot be read or its copy cannot be kept. Order, profiles, enabled lists, trash and
 * leftover temporary files are repaired. Daily copies come through a function passed to load or
 * load_checked; refusals are checked in a forked child that may drop root, and a kill during a
 * restore by running this program again under LoadKilledChild.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/library/history.hpp"
#include "core/library/load.hpp"
#include "core/library/state_file.hpp"
#include "i18n/i18n.hpp"
#include "platform/errors.hpp"
#include "platform/process.hpp"
#include "support/child_process.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelv;
using namespace zelv::library;
using test::store_mod;

namespace {

// Kept copies of a rejected state, found by name at the top of the data folder only; sorted, so
// two copies compare in a fixed order.
std::vector<fs::path> broken_copies(const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().starts_with("state.json.broken-")) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The files below a folder with their content.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  // Regular files only, keyed by their path relative to folder. An error, a missing folder
  // included, ends the walk and keeps what was gathered so far.
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[it->path().lexically_relative(folder).string()] = test::read_file(it->path());
  return out;
}

// Profile ids in their stored order, for comparing profile lists.
std::vector<std::string> ids(const std::vector<Profile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.id);
  return out;
}

TEST(LibraryLoad, FromNothingCreatesTheLibraryFolderAndWritesNothing) {
  test::TempDir tmp;
  // Two levels that do not exist yet: load creates them along with library.
  const fs::path data = tmp / "a" / "Zelvora";
  Library lib = load(data);
  EXPECT_TRUE(fs::is_directory(data / "library"));
  // Nothing is written by the load itself; fresh marks that no state file was there.
  EXPECT_FALSE(fs::exists(data / "state.json"));
  EXPECT_FALSE(fs::exists(data / "trash"));
  EXPECT_TRUE(lib.fresh);
  EXPECT_EQ(lib.state, default_state());
  EXPECT_TRUE(lib.history.empty());
  EXPECT_TRUE(lib.paths_cache.empty());
  EXPECT_EQ(lib.library_dir, data / "library");
  EXPECT_EQ(lib.state_path, data / "state.json");
  EXPECT_EQ(lib.history_path, data / "history.json");
  EXPECT_EQ(lib.trash_dir, data / "trash");

  // The first save writes the default state.
  save_state(lib);
  EXPECT_EQ(test::read_file(data / "state.json"), state_to_text(default_state()));
}

TEST(LibraryLoad, RejectedStateIsKeptBesideItAndTheDefaultsTaken) {
  // Empty, blank, an array, null, text after an object, a wrong type for v, and broken syntax:
  // each is rejected.
  const std::vector<std::string> texts = {"", "  \n\t", "[]", "null", "{\"v\": 1}x", "{\"v\": \"one\"}", "{nope"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    test::TempDir tmp;
    test::write_file(tmp / "state.json", text);
    testing::internal::CaptureStderr();
    Library lib = load(tmp.path());
    std::string err = testing::internal::GetCapturedStderr();
    // A state file was there, so the library is not fresh even though it starts from the defaults.
    EXPECT_FALSE(lib.fresh);
    EXPECT_EQ(lib.state, default_state());
    auto copies = broken_copies(tmp.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(test::read_file(copies[0]), text);
    // The recovery names the state file and its kept copy. No daily copy was offered, so no day is
    // given.
    EXPECT_EQ(lib.recovery, (StateRecovery{tmp / "state.json", copies[0], std::nullopt}));
    EXPECT_EQ(test::read_file(tmp / "state.json"), text) << "replaced only by the first save";
    // Exactly one log line, and it names the kept copy.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("state.json.broken-"), std::string::npos) << err;
  }
  // A state written by write_data_dir reads, so the load records no recovery.
  test::TempDir tmp;
  test::write_data_dir(tmp.path(), default_state());
  EXPECT_EQ(load(tmp.path()).recovery, std::nullopt) << "a state that reads needs no recovery";
}

TEST(LibraryLoad, AnEarlierBrokenCopyIsNeverReplaced) {
  test::TempDir tmp;
  test::write_file(tmp / "state.json", "first");
  testing::internal::CaptureStderr();
  (void)load(tmp.path());
  test::write_file(tmp / "state.json", "second");
  (void)load(tmp.path());  // usually within the same millisecond
  testing::internal::GetCapturedStderr();
  auto copies = broken_copies(tmp.path());
  ASSERT_EQ(copies.size(), 2u);
  std::vector<std::string> contents{test::read_file(copies[0]), test::read_file(copies[1])};
  // Names need not sort in the order of the loads, so contents are compared sorted: both survive,
  // and the first is not overwritten.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

// Every entry below a folder, the folder itself included, with its kind, permissions and content.
std::map<std::string, std::string> entries_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // symlink_status describes a link without following it. Kind and permission bits are recorded as
  // numbers, so a change of mode shows as well as a change of content or link target.
  const auto describe = [](const fs::path& p) {
    std::error_code ec;
    const auto st = fs::symlink_status(p, ec);
    std::string text =
        std::to_string(static_cast<int>(st.type())) + " " + std::to_string(static_cast<int>(st.permissions()));
    if (st.type() == fs::file_type::regular) text += " " + test::read_file(p);
    if (st.type() == fs::file_type::symlink) text += " -> " + fs::read_symlink(p, ec).string();
    return text;
  };
  // The folder itself is included, so a change to its own permissions is seen.
  out["."] = describe(folder);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out[it->path().lexically_relative(folder).string()] = describe(it->path());
  return out;
}

// What load_checked answered in a child process that, when this one runs as root, is the unprivileged
// user nobody: permissions then refuse it as they refuse a user (root reads and writes anything). The
// refusal's text in both languages comes back with it.
json::Value load_as_a_user(const fs::path& data, const StateCopies& copies) {
  // A failed pipe, a failed drop of privileges (exit 2), a child that does not exit with 0, or
  // output that does not parse all give null, which the caller's is_object check catches.
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);  // the load's own log lines
    // Groups first, then gid, then uid: once the uid is dropped the process can no longer change
    // the others.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    json::Value out = json::Value::object();
    // copies is the daily-copy source handed to the load; load_checked answers either a Library or
    // a StateRefusal.
    auto lib = load_checked(data, copies);
    out["refused"] = !lib.has_value();
    if (!lib) {
      const StateRefusal& r = lib.error();
      out["cause"] = r.cause == StateRefusal::Cause::Unreadable ? "unreadable" : "not kept";
      out["errno"] = r.error.value();
      out["file"] = r.file.string();
      out["lang"] = r.lang ? json::Value(*r.lang) : json::Value(nullptr);
      // The texts are built in the child, so switching the language here leaves the test process's
      // language as it was.
      for (const char* lang : {"en", "ru"}) {
        i18n::set_lang(lang);
        out[lang] = refusal_text(r);
      }
    }
    const std::string text = json::dump_compact(out);
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // The parent closed its write end above, so read returns 0 once the child's _exit closes the
  // last one.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal or a non-zero exit, such as 2 from a failed drop, answers null.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
  auto parsed = json::parse(text);
  return parsed ? *parsed : json::Value(nullptr);
}

// A state.json that is there but cannot be read may hold the whole library, and a damaged one is only
// replaced once its copy is kept: either way the library is not started on anything else, nothing in
// the data folder is written, and the user is told which file and why.
TEST(LibraryLoad, AStateThatCannotBeReadOrKeptIsLeftAsItIsAndTheLoadRefused) {
  // The library the unreadable state would hold, and that its daily copy holds when a case has
  // one.
  State library = default_state();
  library.mods.insert_or_assign("m_kept", store_mod("m_kept", "Kept"));
  library.order = {"m_kept"};
  const std::string tail =
      "Zelvora did not start: so as not to lose the library, it changed nothing. Fix the access and start it again.";
  const std::string tail_ru =
      "Zelvora не запущена: чтобы не потерять библиотеку, она ничего не изменила. Исправь доступ и запусти её снова.";
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> lay_out;  // state.json and the folder's permissions
    std::optional<std::string> copy_lang;               // the daily copy's language; none: no copy
    std::string cause;
    int error;
    std::string reason_en, reason_ru;  // empty: the system's message
  };
  // Three ways state.json cannot be read, with EACCES, EISDIR and ELOOP, and one damaged file
  // whose copy cannot be written in a read-only folder; only the last has the cause "not kept".
  const Case cases[] = {
      {"no permission to read it (a start with sudo left it to root)",
       [&](const fs::path& data) {
         test::write_file(data / "state.json", state_to_text(library));
         fs::permissions(data / "state.json", fs::perms::none);
       },
       "ru", "unreadable", EACCES, "no permission to read it", "нет прав на его чтение"},
      {"a folder in its place",
       [](const fs::path& data) { test::write_file(data / "state.json" / "inside.txt", "something"); }, std::nullopt,
       "unreadable", EISDIR, "a folder is in its place", "на его месте папка"},
      {"any other read error", [](const fs::path& data) { fs::create_symlink("state.json", data / "state.json"); },
       "en", "unreadable", ELOOP, "", ""},
      {"damaged, and its copy cannot be written",
       [](const fs::path& data) {
         // A trailing comma makes it damaged, so the load must keep a copy of it, which the
         // read-only folder refuses.
         test::write_file(data / "state.json", "{\"v\": 1,}");
         // Nobody may write in the folder, its owner included (a test run as a user owns it).
         fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       "en", "not kept", EACCES, "no permission to write to its folder", "нет прав на запись в его папку"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    // TempDir's own folder is opened to everyone, so the child, as another user, can reach data.
    fs::permissions(tmp.path(), fs::perms::all);
    const fs::path data = tmp / "data";
    fs::create_directories(data / "library" / "m_kept");
    test::write_file(data / "library" / "m_kept" / "u0_dir.vpk", "vpk");
    std::vector<StateCopy> copies;
    // The copy's uiLang comes back as the refusal's lang; with no copy, lang is null.
    if (c.copy_lang) {
      State copy = library;
      copy.settings.uiLang = c.copy_lang;
      // The copy is there, yet the refusal leaves it unused; a restore written to state.json would
      // show in the check after the load.
      test::write_file(data / "backups" / "state-2025-03-14.json", state_to_text(copy));
      copies.push_back({"2025-03-14", data / "backups" / "state-2025-03-14.json"});
    }
    // Anyone may write in the data folder, unless the case says otherwise: a load that wrote would show.
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
      if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::all);
    fs::permissions(data, fs::perms::all);
    // Restrictions come last, after all folders were opened, so each case's own permissions stand.
    c.lay_out(data);
    const auto before = entries_of(data);

    json::Value got = load_as_a_user(data, [&] { return copies; });  // not const: a missing key reads as null

    ASSERT_TRUE(got.is_object()) << got.dump();
    EXPECT_EQ(got["refused"], true);
    EXPECT_EQ(got["cause"], c.cause);
    EXPECT_EQ(got["errno"], c.error) << got.dump();
    EXPECT_EQ(got["file"], (data / "state.json").string());
    EXPECT_EQ(got["lang"], c.copy_lang ? json::Value(*c.copy_lang) : json::Value(nullptr));
    const std::string file = (data / "state.json").string();
    // Cases with no reason of their own expect the platform's text for the errno.
    const std::string system = platform::error_message(std::error_code(c.error, std::generic_category()));
    const std::string en = c.reason_en.empty() ? system : c.reason_en;
    const std::string ru = c.reason_ru.empty() ? system : c.reason_ru;
    // The message pattern depends on the cause; file is the full path of state.json.
    if (c.cause == "unreadable") {
      EXPECT_EQ(got["en"], "Could not read " + file + ": " + en + ". " + tail);
      EXPECT_EQ(got["ru"], "Не удалось прочитать файл " + file + ": " + ru + ". " + tail_ru);
    } else {
      EXPECT_EQ(got["en"], file + " is damaged, and a copy of it could not be kept: " + en + ". " + tail);
      EXPECT_EQ(got["ru"], "Файл " + file + " повреждён, а сохранить его копию не удалось: " + ru + ". " + tail_ru);
    }
    EXPECT_EQ(entries_of(data), before) << "nothing in the data folder written";
  }
}

// A library as a daily copy holds it: two mods (one of them gone from the library folder since),
// what was placed in the game, the text packages and the adoption done.
State copied_library() {
  // Both mods go into the order and into main's enabled list; only m_kept gets a folder in the
  // tests below.
  State s = default_state();
  for (const char* id : {"m_gone", "m_kept"}) {
    s.mods.insert_or_assign(id, store_mod(id, id));
    s.order.push_back(id);
    s.profiles[0].enabled.push_back(id);
  }
  // A deployed file traced back to m_kept, so a restore must carry the deployed record along
  // unchanged.
  DeployedFile placed;
  placed.src = "/data/library/m_kept/u0_dir.vpk";
  placed.size = 3;
  placed.modId = "m_kept";
  s.deployed = Deployed{};
  s.deployed->files.insert_or_assign("pak02_dir.vpk", placed);
  s.deployed->folder = "dota_123";
  s.addonTexts = AddonTexts{"dota_dutch_addons", {"resource/localization/dota_dutch.txt"}, std::nullopt};
  s.englishFix = EnglishFix{"sig", 3, 1, 4096, 1700000000000};
  s.migrated = true;
  return s;
}

TEST(LibraryLoad, ARejectedStateGivesWayToTheNewestDailyCopyThatReads) {
  // A trailing comma makes it rejected, so each case starts from a kept copy and a search of the
  // daily copies.
  const std::string damaged = "{\"v\": 1,}";
  State good = copied_library();
  State older = copied_library();
  older.activeProfile = "clean";
  // The library after the repair: the mod whose folder went is dropped everywhere.
  auto repaired = [](State s) {
    s.mods.erase("m_gone");
    s.order = {"m_kept"};
    s.profiles[0].enabled = {"m_kept"};
    return s;
  };
  struct Copy {
    std::string day;
    std::optional<std::string> text;  // none: a folder of that name, which cannot be read
  };
  struct Case {
    const char* what;
    std::vector<Copy> copies;  // newest first
    std::optional<std::string> day;
    State state;
  };
  // Copies are offered newest first. A damaged copy and a folder named like a copy are passed
  // over; when none reads, the defaults are taken with no day.
  const Case cases[] = {
      {"the newest",
       {{"2025-03-15", state_to_text(good)}, {"2025-03-14", state_to_text(older)}},
       "2025-03-15",
       repaired(good)},
      {"a damaged one is passed over",
       {{"2025-03-16", damaged}, {"2025-03-15", std::nullopt}, {"2025-03-14", state_to_text(older)}},
       "2025-03-14",
       repaired(older)},
      {"none reads", {{"2025-03-15", "{\"mods\": null}"}}, std::nullopt, default_state()},
      {"none there", {}, std::nullopt, default_state()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    test::write_file(tmp / "library" / "m_kept" / "u0_dir.vpk", "vpk");
    test::write_file(tmp / "state.json", damaged);
    std::vector<StateCopy> copies;
    for (const auto& copy : c.copies) {
      const fs::path file = tmp / "backups" / ("state-" + copy.day + ".json");
      if (copy.text)
        test::write_file(file, *copy.text);
      else
        fs::create_directories(file);
      copies.push_back({copy.day, file});
    }
    // Recorded before the load, to show that reading a copy changes none of them; the folder used
    // as an unreadable copy holds no files.
    const auto copies_before = files_in(tmp / "backups");

    testing::internal::CaptureStderr();
    Library lib = load(tmp.path(), [&] { return copies; });
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(lib.state, c.state);
    EXPECT_FALSE(lib.fresh);
    const auto kept = broken_copies(tmp.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::read_file(kept[0]), damaged);
    // The day of the copy taken, or none when the defaults were used.
    EXPECT_EQ(lib.recovery, (StateRecovery{tmp / "state.json", kept[0], c.day}));
    // A restore is on the disk when the load returns, before anything else may write; the defaults
    // are written by the first save only.
    EXPECT_EQ(test::read_file(tmp / "state.json"), c.day ? state_to_text(lib.state) : damaged);
    EXPECT_EQ(files_in(tmp / "backups"), copies_before) << "the copies stay as they were";
  }
}

// The copy is older than the library: folders it does not know stay as they are, and so do folders
// that moved between the library and the trash since.
TEST(LibraryLoad, FoldersARestoredCopyDoesNotKnowStayWhereTheyAre) {
  test::TempDir tmp;
  State copy = default_state();
  copy.mods.insert_or_assign("m_old", store_mod("m_old", "Old"));
  copy.order = {"m_old"};
  // An entry in the copy's trash whose folder has since come back to the library.
  copy.trash.insert_or_assign("m_back", TrashEntry{store_mod("m_back", "Back"), fsutil::now_ms() - 86'400'000});
  copy.migrated = true;
  test::write_file(tmp / "backups" / "state-2025-03-14.json", state_to_text(copy));
  test::write_file(tmp / "library" / "m_old" / "u0_dir.vpk", "vpk");
  // Added after the copy, one of them still marked as coming in; and the trashed one brought back.
  test::write_file(tmp / "library" / "m_new" / "u0_dir.vpk", "vpk");
  test::write_file(tmp / "library" / "m_half" / "u0_dir.vpk", "vpk");
  // A mark under .incoming, as an import under way leaves it.
  test::write_file(tmp / "library" / ".incoming" / "m_half", "");
  test::write_file(tmp / "library" / "m_back" / "u0_dir.vpk", "vpk");
  // Cut short, so the load must fall back to the copy.
  test::write_file(tmp / "state.json", "{\"mods\": {\"m_old\": ");

  testing::internal::CaptureStderr();
  Library lib = load(tmp.path(), [&] {
    return std::vector<StateCopy>{{"2025-03-14", tmp / "backups" / "state-2025-03-14.json"}};
  });
  testing::internal::GetCapturedStderr();

  // Only the copy's mod is in the order. The folders added since are not taken in, and none of
  // them is removed.
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"m_old"}));
  EXPECT_TRUE(lib.state.trash.empty()) << "its folder is not in the trash";
  for (const char* id : {"m_old", "m_new", "m_half", "m_back"})
    EXPECT_TRUE(fs::exists(tmp / "library" / id / "u0_dir.vpk")) << id;
  // The trash entry is dropped because trash/m_back does not exist, and its folder is not moved
  // there.
  EXPECT_FALSE(fs::exists(tmp / "trash" / "m_back"));
}

// A start killed while it restores: the test program runs itself again as the child that loads, and
// the child kills itself with SIGKILL at the point named.
constexpr const char* kKillPointEnv = "ZELV_TEST_LOAD_KILL_AT";
// Environment names for the kill point and for the data folder the child loads.
constexpr const char* kKillDataEnv = "ZELV_TEST_LOAD_KILL_DATA";

// The one daily copy the parent writes; the child and the second load are both offered it.
std::vector<StateCopy> copies_of(const fs::path& data) {
  return {{"2025-03-14", data / "backups" / "state-2025-03-14.json"}};
}

TEST(LoadKilledChild, LoadsUntilTheKill) {
  const char* point = std::getenv(kKillPointEnv);
  // In a normal run the variable is unset and the test skips.
  if (!point) GTEST_SKIP() << "runs only as the child of the kill test";
  const std::string at = point;
  const fs::path data = std::getenv(kKillDataEnv);
  // At the first point, the child is killed at the first fsutil write to a path whose name starts
  // with state.json.
  fsutil::test_hooks::set_fault_hook([at](fsutil::test_hooks::Op op, const fs::path& p) {
    if (at == "before the restore is written" && op == fsutil::test_hooks::Op::Write &&
        p.filename().string().starts_with("state.json"))
      std::raise(SIGKILL);
    return std::error_code{};
  });
  (void)load(data, [&] { return copies_of(data); });
  // Whatever the program would do next never happens.
  std::raise(SIGKILL);
}

TEST(LibraryLoad, AStartKilledWhileItRestoresLosesNeitherTheRestoreNorTheDamagedFile) {
  const std::string damaged = "{\"v\": 1,}";
  const State copy = copied_library();
  // Killed at the first write of the restore, or after load returned with the restore written.
  for (const std::string point : {"before the restore is written", "after the load"}) {
    SCOPED_TRACE(point);
    test::TempDir tmp;
    const fs::path data = tmp / "data";
    test::write_file(data / "library" / "m_kept" / "u0_dir.vpk", "vpk");
    test::write_file(data / "backups" / "state-2025-03-14.json", state_to_text(copy));
    test::write_file(data / "state.json", damaged);
    std::error_code ec;
    // The running test binary, found through /proc, is started again with only the child test
    // selected and the two variables set; its output goes to child.log.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    test::ChildProcess child({self.string(), "--gtest_filter=LoadKilledChild.*"},
                             {{kKillPointEnv, point}, {kKillDataEnv, data.string()}}, (tmp / "child.log").string());
    ASSERT_TRUE(child.started());
    // nullopt from wait means the child was killed, not that it exited, within 300 s.
    EXPECT_EQ(child.wait(300'000), std::nullopt) << "killed, not ended: " << test::read_file(tmp / "child.log");

    const bool restored = point == "after the load";
    // Either way the damaged file was kept before the kill; state.json is still damaged only if
    // the kill came before the restore was written.
    ASSERT_EQ(broken_copies(data).size(), 1u);
    EXPECT_EQ(test::read_file(broken_copies(data)[0]), damaged);
    EXPECT_EQ(test::read_file(data / "state.json") == damaged, !restored);

    // The next start: the library of the copy either way, and told only while it still has to restore.
    testing::internal::CaptureStderr();
    // The second start restores again if it has to, or reads the restore the first start wrote;
    // m_gone is left out either way.
    Library lib = load(data, [&] { return copies_of(data); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lib.state.order, (std::vector<std::string>{"m_kept"}));
    EXPECT_EQ(lib.state.deployed, copy.deployed);
    EXPECT_EQ(lib.recovery.has_value(), !restored);
    // A second restore keeps one more copy of the still damaged file, so each kept copy must hold
    // the damaged text.
    for (const auto& kept : broken_copies(data)) EXPECT_EQ(test::read_file(kept), damaged);
    // The state on disk matches what was loaded.
    EXPECT_EQ(test::saved_state(data), lib.state);
  }
}

// The UTF-8 byte order mark before the JSON is skipped and the state read as it is, with no copy
// kept.
TEST(LibraryLoad, ByteOrderMarkIsSkipped) {
  test::TempDir tmp;
  State s = default_state();
  s.migrated = true;
  test::write_file(tmp / "state.json", "\xEF\xBB\xBF" + state_to_text(s));
  Library lib = load(tmp.path());
  EXPECT_TRUE(lib.state.migrated);
  EXPECT_FALSE(lib.fresh);
  EXPECT_TRUE(broken_copies(tmp.path()).empty());
}

TEST(LibraryLoad, RepairsOrderProfilesAndEnabledLists) {
  test::TempDir tmp;
  State s = default_state();
  for (const char* id : {"a", "b", "c", "d"}) s.mods.insert_or_assign(id, store_mod(id, id));
  // b appears twice, z has no mod, and d loses its folder below; c is missing from the order.
  s.order = {"b", "a", "b", "z", "d"};
  s.profiles.clear();
  Profile p;
  p.id = "p";
  p.name = "Mine";
  // g has no mod, and d is dropped along with its folder.
  p.enabled = {"a", "a", "g", "d"};
  s.profiles.push_back(p);
  s.activeProfile = "gone";
  test::write_data_dir(tmp.path(), s);
  fs::remove_all(tmp / "library" / "d");  // its folder is gone

  Library lib = load(tmp.path());
  EXPECT_FALSE(lib.state.mods.contains("d"));
  // The first b is kept, z and d go, and c, left out of the order, is appended.
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"b", "a", "c"}));
  // The built-in "clean" is added after the stored profile; main is not re-created.
  EXPECT_EQ(ids(lib.state.profiles), (std::vector<std::string>{"p", "clean"}));
  EXPECT_EQ(lib.state.profiles[0].enabled, (std::vector<std::string>{"a", "a"}));
  EXPECT_TRUE(lib.state.profiles[1].builtin);
  EXPECT_EQ(lib.state.profiles[1].name, "Чистая Dota");
  // The unknown active id falls back to the first profile.
  EXPECT_EQ(lib.state.activeProfile, "p");
}

TEST(LibraryLoad, ProfileRepairCases) {
  struct Case {
    std::vector<Profile> stored;
    std::string active;
    std::vector<std::string> ids;
    std::string active_after;
  };
  Profile stored_clean;
  stored_clean.id = "clean";
  stored_clean.name = "Мой";
  stored_clean.enabled = {};
  // No profiles at all gives the built-in pair with main active. A stored profile with the id
  // "clean" stands for that profile, so nothing is added and its stored name and flag remain.
  const std::vector<Case> cases = {
      {{}, "elsewhere", {"main", "clean"}, "main"},
      {{stored_clean}, "clean", {"clean"}, "clean"},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    State s = default_state();
    s.profiles = c.stored;
    s.activeProfile = c.active;
    test::write_data_dir(tmp.path(), s);
    Library lib = load(tmp.path());
    EXPECT_EQ(ids(lib.state.profiles), c.ids);
    EXPECT_EQ(lib.state.activeProfile, c.active_after);
    if (c.stored.empty()) {
      EXPECT_EQ(lib.state.profiles, builtin_profiles());
    } else
      EXPECT_FALSE(lib.state.profiles[0].builtin);  // a stored "clean" stays as stored
  }
}

TEST(LibraryLoad, ModFolderThatCannotBeExaminedKeepsTheMod) {
  test::TempDir tmp;
  State s = default_state();
  s.mods.insert_or_assign("a", store_mod("a", "A"));
  s.order = {"a"};
  test::write_data_dir(tmp.path(), s);
  fs::remove_all(tmp / "library" / "a");
  fs::create_symlink("a", tmp / "library" / "a");  // a link to itself: examining it fails, not "missing"
  Library lib = load(tmp.path());
  // Only a folder known to be missing drops a mod; one whose status cannot be read keeps its place
  // in mods and order.
  EXPECT_TRUE(lib.state.mods.contains("a"));
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"a"}));
}

TEST(LibraryLoad, ModsWithUnsafeNamesAreDroppedAndTheirFoldersLeftAlone) {
  test::TempDir tmp;
  State s = default_state();
  s.mods.insert_or_assign("a", store_mod("a", "A"));
  ModRec bad = store_mod("b", "B");
  // A unit path that climbs out of the mod folder.
  bad.units[0].dir = "../../x_dir.vpk";
  s.mods.insert_or_assign("b", bad);
  s.order = {"a", "b"};
  s.profiles[0].enabled = {"a", "b"};
  s.trash.insert_or_assign("t", TrashEntry{bad, 0});  // old enough to purge, but refused first
  test::write_data_dir(tmp.path(), s);

  testing::internal::CaptureStderr();
  Library lib = load(tmp.path());
  std::string err = testing::internal::GetCapturedStderr();
  // b leaves mods, order and the enabled list, but its folder stays on disk.
  EXPECT_FALSE(lib.state.mods.contains("b"));
  EXPECT_EQ(lib.state.order, (std::vector<std::string>{"a"}));
  EXPECT_EQ(lib.state.profiles[0].enabled, (std::vector<std::string>{"a"}));
  // The trash entry t is dropped before the purge could reach it, so trash/t is not deleted
  // either.
  EXPECT_TRUE(lib.state.trash.empty());
  EXPECT_TRUE(fs::exists(tmp / "library" / "b" / "u0_dir.vpk"));
  EXPECT_TRUE(fs::exists(tmp / "trash" / "t" / "u0_dir.vpk"));
  // Each dropped id is named, in quotes, in the log.
  EXPECT_NE(err.find("\"b\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"t\""), std::string::npos) << err;
}

TEST(LibraryLoad, TrashWithoutFolderDroppedSilentlyAndOldTrashPurged) {
  test::TempDir tmp;
  State s = default_state();
  const std::int64_t now = fsutil::now_ms();
  s.trash.insert_or_assign("gone", TrashEntry{store_mod("gone", "G"), now});
  // One minute short of the keep time, so it stays.
  s.trash.insert_or_assign("keep", TrashEntry{store_mod("keep", "K"), now - kTrashKeepMs + 60'000});
  test::write_data_dir(tmp.path(), s);
  // Only gone's entry remains; its folder is removed.
  fs::remove_all(tmp / "trash" / "gone");
  const std::string before = test::read_file(tmp / "state.json");

  Library lib = load(tmp.path());
  EXPECT_FALSE(lib.state.trash.contains("gone"));
  EXPECT_TRUE(lib.state.trash.contains("keep"));
  EXPECT_EQ(test::read_file(tmp / "state.json"), before);  // dropping alone saves nothing

  s.trash.erase("gone");
  // Exactly the keep time old when written, a little older at load: purged with its folder, and
  // this time the state is saved without it.
  s.trash.insert_or_assign("old", TrashEntry{store_mod("old", "O"), now - kTrashKeepMs});
  test::write_data_dir(tmp.path(), s);
  lib = load(tmp.path());
  EXPECT_FALSE(lib.state.trash.contains("old"));
  EXPECT_FALSE(fs::exists(tmp / "trash" / "old"));
  EXPECT_TRUE(lib.state.trash.contains("keep"));
  EXPECT_FALSE(test::saved_state(tmp.path()).trash.contains("old"));
}

TEST(LibraryLoad, HistoryFileIsTakenWholeOrNotAtAll) {
  // A minimal snapshot that reads, for the entries below.
  const std::string snap = R"({"order": ["a"], "profiles": [], "activeProfile": "main"})";
  struct Case {
    std::string text;
    std::size_t entries;
  };
  // Any entry or shape that does not read rejects the whole file and leaves the history empty. A
  // byte order mark and unknown keys are accepted, and entries may also be written as arrays.
  const std::vector<Case> cases = {
      {R"({"id": "h_1"})", 0},
      {R"([{"id": "h_1", "at": "12"}])", 0},
      {"[1]", 0},
      {"[] x", 0},
      {"[]", 0},
      {"\xEF\xBB\xBF[{\"id\": \"h_1\", \"at\": 5, \"label\": \"L\", \"snap\": " + snap + ", \"extra\": {}}]", 1},
      {R"([["h_1", 5, "L", null], ["h_2", 6, "M", "reorder", []]])", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempDir tmp;
    test::write_file(tmp / "history.json", c.text);
    Library lib = load(tmp.path());
    EXPECT_EQ(lib.history.size(), c.entries);
  }

  // An entry without kind, a null kind, and an undeclared key that is not written back.
  auto read = read_history("[{\"id\": \"h_1\", \"at\": 5, \"label\": \"L\", \"snap\": " + snap +
                           ", \"extra\": 1}, {\"kind\": null}, {\"kind\": \"reorder\"}]");
  // Objects lacking id, at, label or snap still read, and a null kind counts as none.
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_FALSE((*read)[0].kind);
  EXPECT_EQ((*read)[0].snap.order, (std::vector<std::string>{"a"}));
  EXPECT_FALSE((*read)[1].kind);
  EXPECT_EQ((*read)[2].kind, "reorder");
  // Written back without the extra key, the text reads to the same entries.
  std::string text = history_to_text(*read);
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(read_history(text), read);
}

TEST(LibraryLoad, LongHistoryIsKeptWhole) {
  test::TempDir tmp;
  // 55 entries, more than kHistoryMax: a load keeps them all, in their order.
  std::vector<HistoryEntry> list(55);
  for (std::size_t i = 0; i < list.size(); ++i) list[i].id = "h_" + std::to_string(i);
  test::write_file(tmp / "history.json", history_to_text(list));
  Library lib = load(tmp.path());
  EXPECT_EQ(lib.history, list);
}

}  // namespace

namespace {

// Writes interrupted by a crash or a kill leave "<name>.zelv-<pid>-<ms>.tmp" beside their targets;
// the load, alone in the data folder, removes all of them, however recent, and nothing else.
TEST(LibraryLoad, LeftoverTemporaryFilesOfEarlierRunsAreRemoved) {
  test::TempDir tmp;
  const fs::path data = tmp / "Zelvora";
  State state = default_state();
  state.mods.insert_or_assign("m1", store_mod("m1", "One"));
  state.order.push_back("m1");
  test::write_data_dir(data, state);
  const std::string now = std::to_string(fsutil::now_ms());  // killed a moment before this start
  struct Case {
    fs::path path;
    bool removed;
  };
  // Removed: files named name.zelv-digits-digits.tmp at the top of the data folder, in backups, or
  // directly in a mod folder, at any age and with any pid, the running process's own included.
  // Kept: a pid that is not digits, an empty time, no name before .zelv, any other .tmp file, and
  // a file deeper inside a mod.
  const Case cases[] = {
      {data / "state.json.zelv-4242-1700000000000.tmp", true},
      {data / "history.json.zelv-1-1.tmp", true},
      {data / "library" / "m1" / "paths.json.zelv-77-1700000000000.tmp", true},
      {data / "backups" / "state.json.zelv-9-1700000000000.tmp", true},
      {data / ("state.json.zelv-4242-" + now + ".tmp"), true},
      {data / ("history.json.zelv-" + std::to_string(platform::process_id()) + "-" + now + ".tmp"), true},
      {data / "state.json.zelv-x-1.tmp", false},  // not the program's form
      {data / "state.json.zelv-12-.tmp", false},
      {data / ".zelv-12-1.tmp", false},
      {data / "notes.tmp", false},
      {data / "library" / "m1" / "a" / "b.zelv-1-1.tmp", false},  // a mod's own files are its content
  };
  for (const auto& c : cases) test::write_file(c.path, "x");
  // A folder with a name of the same form is left, so only files are removed.
  fs::create_directories(data / "folder.zelv-1-1.tmp");

  Library lib = load(data);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
  EXPECT_TRUE(fs::is_directory(data / "folder.zelv-1-1.tmp"));
  // The mod the state names still loads as usual.
  EXPECT_EQ(lib.state.mods.size(), 1u);
}

}  // namespace
