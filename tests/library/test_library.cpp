// The preset library on disk: the first start, the listing rules, untrusted files,
// the file layout, saving through the file dialog, stepping through the list, and the
// folder that follows the current preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "LibraryHelpers.h"

namespace {

// The exact bytes the first start must put in "!ReadMe.txt"; the comparison is byte for byte, so
// any change to that wording has to be made here as well.
const std::string kReadMe =
  "Orvo presets directory.\nIf you want to restore the factory presets,\nDelete or move this directory.\n";
// The eight category folders the first start creates. The menu shows them sorted ("Bass" before
// "Drum"), not in this order.
const std::vector<std::string> kCategories = {"Drum", "Key", "Synth", "String", "Bass", "Pad", "Wind", "FX"};

using Library = LibraryTest;

TEST_F(Library, FirstStartMakesTheTreeAndListsTheFactoryPresets)
{
  // umask(0) returns the current mask and the second call puts it back, so the mask can be read
  // without changing the process for later tests.
  const mode_t mask = umask(0);
  umask(mask);
  const auto plug = Make();

  // The empty path is the data folder itself: TakeSnapshot records its root under the empty
  // relative name.
  std::set<std::string> expected = {"", "Glimmerwerk", "Glimmerwerk/Orvo", "Glimmerwerk/Orvo/.settings",
                                    "Glimmerwerk/Orvo/Presets", "Glimmerwerk/Orvo/Presets/!ReadMe.txt"};
  for (const std::string& category : kCategories)
    expected.insert("Glimmerwerk/Orvo/Presets/" + category);
  for (const std::string& name : FactoryNames())
    expected.insert("Glimmerwerk/Orvo/Presets/" + name + ".orvopreset");
  const Snapshot tree = TakeSnapshot(home.DataFolder());
  std::set<std::string> found;
  for (const auto& [path, node] : tree)
  {
    found.insert(path);
    if (node.kind == 'd')
    {
      // Only permission and special bits (07777) are compared. For example, with a umask of 022
      // every folder must be exactly 0755, and a sticky or setgid bit would also fail.
      EXPECT_EQ(node.mode & 07777, 0777 & ~mask) << "folder " << path;
    }
  }
  // Comparing sets means a stray file written at first start fails here just as a missing one
  // does.
  EXPECT_EQ(found, expected);
  EXPECT_EQ(ReadFile(PresetDir() + "/!ReadMe.txt"), kReadMe);

  // Every factory file holds its expanded body, and is 48 bytes longer than that text.
  for (const SFactoryPreset& preset : kFactoryPresets)
  {
    const std::string path = PresetPath(preset.name);
    std::string text;
    ASSERT_TRUE(CPresetManager::ReadPresetFile(path, text)) << preset.name;
    EXPECT_EQ(text, CPresetManager::ExpandFactoryBody(preset.body, kVersion)) << preset.name;
    // The 48 bytes are the 16-byte key, the 16-byte iv and a 16-byte tag; GCM cipher bytes are as
    // long as the text. The PresetFile tests below take this layout apart.
    EXPECT_EQ(fs::file_size(path), text.size() + 48) << preset.name;
  }

  // The list holds all 65 presets, "!initial" first and current, with its assignments.
  const std::vector<std::string> names = ListNames(*plug);
  // 65 is the number of factory presets. The set comparison below only holds if their names are
  // unique.
  ASSERT_EQ(names.size(), 65u);
  const std::vector<std::string> factory = FactoryNames();
  // Order is not checked here beyond the first entry. It is checked against the menu's depth-first
  // order further down.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), std::set<std::string>(factory.begin(), factory.end()));
  EXPECT_EQ(names[0], "!initial");
  EXPECT_EQ(plug->PresetManager().GetCurrentPresetName(), "!initial");
  // Drops the assignments the restore marked for deletion; without it the count would still
  // include them.
  plug->modManager->ProcessModDelete();
  EXPECT_EQ(plug->modManager->GetSizeModAssigned(), 4);

  // The menu: "!initial", then one submenu per category; depth first it is the list.
  const IPopupMenu& menu = plug->PresetManager().menu;
  EXPECT_EQ(Texts(menu),
            (std::vector<std::string>{"!initial", "Bass", "Drum", "FX", "Key", "Pad", "String", "Synth", "Wind"}));
  // Starts at 1 because item 0, "!initial", is a plain item, not a submenu.
  for (int i = 1; i < menu.NItems(); ++i)
    EXPECT_NE(menu.GetItem(i)->GetSubmenu(), nullptr) << menu.GetItemText(i);
  // The depth-first walk of the menu must give the list order exactly, so a position in the menu
  // and an index in the list name the same preset.
  EXPECT_EQ(MenuPresets(menu), names);
  // Items inside a submenu carry the full relative name, such as "Pad/Pad1", not just the leaf.
  EXPECT_EQ(Texts(*Submenu(menu, {"Pad"})), (std::vector<std::string>{"Pad/Pad1", "Pad/Pad2", "Pad/Pad3"}));
}

TEST_F(Library, LaterStartsWriteNothingAndListUserFilesAtAnyDepth)
{
  // The first instance writes the factory library and is destroyed at once; the later Make is the
  // start under test.
  FirstStart();
  WritePreset(PresetPath("Bass/My Sound"), TextWithVolume(0.25));
  WritePreset(PresetPath("User/Deep/Er/Deepest"), TextWithVolume(0.75));
  fs::create_directories(PresetDir() + "/Empty");
  // Taken after every write of the setup. SNode equality also compares inode, mtime and ctime, so
  // even rewriting the same bytes or a chmod by the second start would show.
  const Snapshot before = TakeSnapshot(home.DataFolder());

  const auto plug = Make();
  EXPECT_EQ(TakeSnapshot(home.DataFolder()), before);

  const std::vector<std::string> names = ListNames(*plug);
  // 65 factory presets plus the two user files; the empty folder adds no preset.
  EXPECT_EQ(names.size(), 67u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Bass/My Sound"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "User/Deep/Er/Deepest"), 1);

  const IPopupMenu& menu = plug->PresetManager().menu;
  // "Bass/My Sound" comes after "Bass/Bass5" because 'M' follows 'B'.
  EXPECT_EQ(Texts(*Submenu(menu, {"Bass"})), (std::vector<std::string>{"Bass/Bass1", "Bass/Bass2", "Bass/Bass3",
                                                                        "Bass/Bass4", "Bass/Bass5", "Bass/My Sound"}));
  EXPECT_EQ(Texts(*Submenu(menu, {"User", "Deep", "Er"})), (std::vector<std::string>{"User/Deep/Er/Deepest"}));
  // An empty folder still gets a submenu, with no items.
  ASSERT_NE(Submenu(menu, {"Empty"}), nullptr);
  EXPECT_EQ(Submenu(menu, {"Empty"})->NItems(), 0);
  EXPECT_EQ(MenuPresets(menu), names);

  EXPECT_TRUE(plug->PresetManager().RestorePreset("Bass/My Sound"));
  // Exact equality holds because TextWithVolume prints with %.15f, and 0.25 and 0.75 are exactly
  // representable as doubles.
  EXPECT_EQ(plug->GetParam(kMasterVol)->Value(), 0.25);
  EXPECT_TRUE(plug->PresetManager().RestorePreset("User/Deep/Er/Deepest"));
  EXPECT_EQ(plug->GetParam(kMasterVol)->Value(), 0.75);
}

TEST_F(Library, WhateverIsAtThePresetFolderIsLeftAlone)
{
  struct Case
  {
    const char* what;
    // Receives the path of the preset folder and builds what sits there before the plug-in starts.
    std::function<void(const std::string& presetDir)> prepare;
  };
  const std::vector<Case> cases = {
    {"an empty preset folder stays empty", [](const std::string& dir) { fs::create_directories(dir); }},
    {"a file in its place", [](const std::string& dir) { WriteFile(dir, "not a folder"); }},
    {"a dangling link in its place",
     [](const std::string& dir) {
       // The parent is created first so the link lands at the preset folder's own path and points
       // to nothing.
       fs::create_directories(fs::path(dir).parent_path());
       fs::create_symlink("nowhere", dir);
     }},
    {"a file where the maker folder goes",
     [](const std::string& dir) { WriteFile(fs::path(dir).parent_path().parent_path().string(), "x"); }},
  };
  // Each case gets a fresh TempDataHome, created before Make, so no case sees what an earlier one
  // left.
  for (const Case& c : cases)
  {
    TempDataHome caseHome;
    const std::string dir = caseHome.DataFolder() + "/Glimmerwerk/Orvo/Presets";
    c.prepare(dir);
    // When nothing exists at dir, lstat fails, SnapshotInto adds nothing and the snapshot is
    // empty. Staying empty then means the start created no folder there.
    const Snapshot before = TakeSnapshot(dir);
    const auto plug = Make();
    EXPECT_EQ(TakeSnapshot(dir), before) << c.what;
    // With no usable folder, the list and menu are empty, and restoring index 0 or stepping either
    // way must report failure.
    EXPECT_EQ(plug->NPresets(), 0) << c.what;
    EXPECT_EQ(plug->PresetManager().menu.NItems(), 0) << c.what;
    EXPECT_FALSE(plug->PresetManager().RestorePreset(0)) << c.what;
    EXPECT_FALSE(plug->PresetManager().MovePreset(true)) << c.what;
    EXPECT_FALSE(plug->PresetManager().MovePreset(false)) << c.what;
  }
}

TEST_F(Library, OnlyExactExtensionsAndVisibleNamesAreListed)
{
  FirstStart();
  const std::string text = InitialText();
  // 100 + 1 + 100 + 1 = 202 characters of folders.
  const std::string longFolder = std::string(100, 'a') + "/" + std::string(100, 'b') + "/";
  struct Case
  {
    std::string file;     // below the preset folder
    std::string listedAs; // empty: not listed
  };
  // The name field holds 254 characters: a longer name could not be found again.
  const std::string longName = longFolder + std::string(52, 'c');
  // 202 folder characters plus 52 'c' give 254. The last case uses 53 'd', making 255, which must
  // not be listed.
  ASSERT_EQ(longName.size(), 254u);
  // Only the exact lowercase extension counts, and any name starting with a dot, whether file,
  // folder or the bare extension, is hidden.
  const std::vector<Case> cases = {
    {"Bass/Upper.ORVOPRESET", ""},
    {"Bass/Mixed.Orvopreset", ""},
    {"Bass/.hidden.orvopreset", ""},
    {".Hidden/inside.orvopreset", ""},
    {"Bass/backup.orvopreset.bak", ""},
    {"Bass/orvopreset", ""},
    {"Bass/no extension", ""},
    {"Bass/.orvopreset", ""},
    {"Bass/two.dots.orvopreset", "Bass/two.dots"},
    {"Bass/with space & (parens).orvopreset", "Bass/with space & (parens)"},
    {"Bass/back\\slash.orvopreset", "Bass/back\\slash"},
    {"Bass/\xc3\xbcmlaut.orvopreset", "Bass/\xc3\xbcmlaut"},
    {"Top.orvopreset", "Top"},
    {longName + ".orvopreset", longName},
    {longFolder + std::string(53, 'd') + ".orvopreset", ""},
  };
  // Starts from the factory names, because FirstStart already wrote those files.
  std::vector<std::string> expected = FactoryNames();
  for (const Case& c : cases)
  {
    WritePreset(PresetDir() + "/" + c.file, text);
    if (!c.listedAs.empty())
      expected.push_back(c.listedAs);
  }
  // Both sides are sorted, so only membership and counts are compared, not list order.
  std::sort(expected.begin(), expected.end());

  const auto plug = Make();
  std::vector<std::string> names = ListNames(*plug);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  // A 254-character name can be restored by name and is reported back unchanged.
  EXPECT_TRUE(plug->PresetManager().RestorePreset(longName.c_str()));
  EXPECT_EQ(plug->PresetManager().GetCurrentPresetName(), longName.c_str());
}

TEST_F(Library, BadFilesAreSkippedWhileTheOthersLoadAndNothingIsWritten)
{
  FirstStart();
  const std::string text = InitialText();
  WritePreset(PresetPath("Bad/good"), text);
  // The bytes WritePresetFile produced, with a fresh key. Each entry below damages a copy of them.
  const std::string good = ReadFile(PresetPath("Bad/good"));
  // Flips bit 4 (0x10) of one byte.
  const auto flipped = [&](size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
  };
  // The last byte is in the tag. Byte 3 is in the key. The middle of a file of about 3 kB lies
  // past the iv, which always ends by byte 287 (16 + 255 + 16), so it hits cipher bytes. 47 bytes
  // is one short of the bare 48-byte overhead.
  const std::vector<std::pair<std::string, std::string>> files = {
    {"tag", flipped(good.size() - 1)},
    {"cipher", flipped(good.size() / 2)},
    {"key", flipped(3)},
    {"short by one", good.substr(0, good.size() - 1)},
    {"layout minus one", good.substr(0, 47)},
    {"key only", good.substr(0, 16)},
    {"empty", ""},
    {"appended", good + "x"},
  };
  // Written raw with WriteFile, so these bytes go to disk exactly as built, without being sealed.
  for (const auto& [name, bytes] : files)
    WriteFile(PresetPath("Bad/" + name), bytes);

  // A folder named like a preset is a folder: its contents are listed under it.
  WritePreset(PresetPath("Bad/X.orvopreset/inner"), text);
  // Opening a FIFO for reading blocks until a writer appears, so a loader that opens it would hang
  // the test.
  ASSERT_EQ(mkfifo(PresetPath("Bad/pipe").c_str(), 0644), 0); // must not wait for a writer
  fs::create_symlink("nowhere", PresetPath("Bad/dangling"));
  // Never read: far beyond the cap (sparse, so it takes no room).
  WriteFile(PresetPath("Bad/huge"), "");
  // 2 << 30 bytes is 2 GiB. resize_file only extends the length, so no data is written.
  fs::resize_file(PresetPath("Bad/huge"), uint64_t{2} << 30);
  // At the size cap a valid file loads; one byte more and it is passed over.
  const size_t capText = CPresetManager::kMaxPresetFileSize - 48;
  // Padding brings the text to exactly capText bytes. For example, if the text were 3000 bytes and
  // capText 10000, it adds 6999 zeros and a newline.
  const std::string padded = text + std::string(capText - text.size() - 1, '0') + "\n";
  WritePreset(PresetPath("Bad/at cap"), padded);
  // One more byte makes the file kMaxPresetFileSize + 1 bytes, which must be skipped.
  WritePreset(PresetPath("Bad/over cap"), padded + "\n");
  ASSERT_EQ(fs::file_size(PresetPath("Bad/at cap")), static_cast<uintmax_t>(CPresetManager::kMaxPresetFileSize));

  const Snapshot before = TakeSnapshot(home.DataFolder());
  const auto plug = Make();
  std::vector<std::string> names = ListNames(*plug);
  std::vector<std::string> expected = FactoryNames();
  // Only these three load. Every damaged file, the pipe, the dangling link, the huge file and the
  // over-cap file are skipped.
  for (const char* extra : {"Bad/good", "Bad/X.orvopreset/inner", "Bad/at cap"})
    expected.emplace_back(extra);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  const IPopupMenu* bad = Submenu(plug->PresetManager().menu, {"Bad"});
  ASSERT_NE(bad, nullptr);
  // The folder shows as a submenu whose text is its leaf name, while preset items carry full
  // relative names.
  EXPECT_EQ(Texts(*bad), (std::vector<std::string>{"Bad/at cap", "Bad/good", "X.orvopreset"}));

  // Restoring, stepping and reloading read only.
  for (const char* name : {"Bad/good", "Bad/X.orvopreset/inner", "Bad/at cap"})
    EXPECT_TRUE(plug->PresetManager().RestorePreset(name)) << name;
  // Steps forward from "Bad/at cap", the last preset restored above; the result is not checked,
  // only that nothing is written.
  plug->PresetManager().MovePreset(true);
  plug->PresetManager().ReloadPresets();
  // 65 + 3: the reload finds the same presets as the start did.
  EXPECT_EQ(plug->NPresets(), 68);
  // SNode has no access time, so reading alone leaves the snapshot equal; any rewrite or touch
  // would not.
  EXPECT_EQ(TakeSnapshot(home.DataFolder()), before);
}

TEST_F(Library, UnreadableFilesAndFoldersAreSkipped)
{
  // Permission bits cannot make anything unreadable for root, so the test would prove nothing.
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads files whatever their permission bits say";
  FirstStart();
  WritePreset(PresetPath("Locked/file"), InitialText());
  WritePreset(PresetPath("Locked/Closed/inside"), InitialText());
  WritePreset(PresetPath("Locked/readable"), InitialText());
  fs::permissions(PresetPath("Locked/file"), fs::perms::none);
  // With no permissions the folder cannot be listed, so "inside" is never seen.
  fs::permissions(PresetDir() + "/Locked/Closed", fs::perms::none);

  const auto plug = Make();
  std::vector<std::string> names = ListNames(*plug);
  // 65 factory presets plus "Locked/readable"; the locked file and the closed folder's preset are
  // left out.
  EXPECT_EQ(names.size(), 66u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Locked/readable"), 1);
  // Only the folder needs its rights back: removing the locked file needs rights on its parent
  // folder, not on the file.
  fs::permissions(PresetDir() + "/Locked/Closed", fs::perms::owner_all); // so the folder can be removed
}

TEST_F(Library, LinksAreFollowedButNeverRoundInCircles)
{
  FirstStart();
  const std::string text = InitialText();
  fs::create_directories(PresetDir() + "/Links");
  // A relative target resolves from the link's own folder, so "../Pad" from Links reaches
  // Presets/Pad.
  fs::create_directory_symlink("../Pad", PresetDir() + "/Links/pads");
  fs::create_symlink("../!initial.orvopreset", PresetDir() + "/Links/initial.orvopreset");
  // "up" leads back to the preset folder and "here" to Bass itself, making two loops.
  fs::create_directory_symlink("..", PresetDir() + "/Links/up");    // the preset folder itself
  fs::create_directory_symlink(".", PresetDir() + "/Bass/here");    // the folder it is in
  // A folder elsewhere with a link back into the library.
  WritePreset(home.Root() + "/shared/s.orvopreset", text);
  // From shared, "back" leads into Links again, which in turn holds the link to shared: a loop
  // that crosses the library's edge.
  fs::create_directory_symlink(PresetDir() + "/Links", home.Root() + "/shared/back");
  fs::create_directory_symlink(home.Root() + "/shared", PresetDir() + "/Links/shared");
  // Deeper than any library goes: listed down to a bound.
  std::string deep = "Deep";
  // Builds Deep followed by 40 levels of "d", with a preset at level 5 and at level 40.
  for (int level = 1; level <= 40; ++level)
  {
    deep += "/d";
    if (level == 5 || level == 40)
      WritePreset(PresetPath(deep + "/at" + std::to_string(level)), text);
  }

  const auto plug = Make();
  const std::vector<std::string> names = ListNames(*plug);
  const auto has = [&](const std::string& name) { return std::count(names.begin(), names.end(), name); };
  EXPECT_EQ(has("Links/pads/Pad1"), 1);
  EXPECT_EQ(has("Links/initial"), 1);
  EXPECT_EQ(has("Deep/d/d/d/d/d/at5"), 1);
  // "at5" sits six folders below the preset folder and is listed; "at40" sits 41 below and is not,
  // so the depth bound lies between them.
  EXPECT_EQ(has(deep + "/at40"), 0);
  // Neither loop is listed under its link: "up" and "here" each lead to a folder already on the
  // path.
  EXPECT_EQ(has("Links/up/!initial"), 0);
  EXPECT_EQ(has("Bass/here/Bass1"), 0);
  // A folder outside the library, reached through a link, is listed. Its link back into Links is
  // not followed, since Links is already on that path.
  EXPECT_EQ(has("Links/shared/s"), 1);
  EXPECT_EQ(has("Links/shared/back/shared/s"), 0);
  // Even with links, the menu's depth-first order equals the list.
  EXPECT_EQ(MenuPresets(plug->PresetManager().menu), names);
}

// --- File layout ---

using CPresetManagerBlock = CPresetManager::Block;

// Bytes first, first + 7, first + 14, and so on, wrapping modulo 256, with byte 15 set apart. As a
// key, byte 15 is the offset k that places the iv.
CPresetManagerBlock MakeBlock(uint8_t first, uint8_t byte15)
{
  CPresetManagerBlock block;
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(first + 7 * i);
  block[15] = byte15;
  return block;
}

/** AES-128-GCM decryption through Crypto++'s filter pipeline, apart from the code
 *  under test; throws when the tag does not verify. */
std::string DecryptIndependently(const CPresetManagerBlock& key, const uint8_t* iv, const std::string& cipher)
{
  // GCM with AES; the key is 16 bytes, so AES-128, and the iv is 16 bytes.
  CryptoPP::GCM<CryptoPP::AES>::Decryption decryption;
  decryption.SetKeyWithIV(key.data(), key.size(), iv, 16);
  std::string text;
  // The source pumps all input at once. The filter owns the sink, and by default it throws when
  // the tag (the last 16 bytes of cipher) does not verify.
  CryptoPP::StringSource source(cipher, true,
                                new CryptoPP::AuthenticatedDecryptionFilter(decryption, new CryptoPP::StringSink(text)));
  return text;
}

TEST(PresetFile, IVGoesAfterTheFirstKCipherBytes)
{
  const std::string text = InitialText();
  const CPresetManagerBlock iv = MakeBlock(0xA0, 0x55);
  // 0 and 255 are the two ends of the range a byte offers for k; 1 and 200 lie between.
  for (int k : {0, 1, 200, 255})
  {
    const CPresetManagerBlock key = MakeBlock(3, static_cast<uint8_t>(k));
    const std::string bytes = CPresetManager::SealPresetText(text, key, iv);
    ASSERT_EQ(bytes.size(), text.size() + 48);
    EXPECT_EQ(bytes.substr(0, 16), std::string(key.begin(), key.end()));
    // The iv follows the key and the first k cipher bytes. For example, with k = 200 it fills
    // bytes 216 to 231, and the cipher is bytes 16 to 215 plus everything from 232 on.
    EXPECT_EQ(bytes.substr(16 + k, 16), std::string(iv.begin(), iv.end())) << "k " << k;
    const std::string cipher = bytes.substr(16, k) + bytes.substr(32 + k);
    EXPECT_EQ(DecryptIndependently(key, iv.data(), cipher), text) << "k " << k;
    std::string opened;
    EXPECT_TRUE(CPresetManager::OpenPresetText(bytes, opened));
    EXPECT_EQ(opened, text);
  }

  // A cipher output shorter than k (only made-up texts are) has the iv at its end.
  const CPresetManagerBlock key = MakeBlock(9, 200);
  // The 6-byte text gives 6 + 16 = 22 bytes of cipher and tag, fewer than k = 200. The iv sits
  // right after them, at 16 + 22 = 38, as the file's last 16 bytes of 54.
  const std::string bytes = CPresetManager::SealPresetText("20004\n", key, iv);
  ASSERT_EQ(bytes.size(), 6u + 48u);
  EXPECT_EQ(bytes.substr(16 + 22, 16), std::string(iv.begin(), iv.end()));
  std::string opened;
  EXPECT_TRUE(CPresetManager::OpenPresetText(bytes, opened));
  EXPECT_EQ(opened, "20004\n");
}

TEST(PresetFile, WrittenFilesHaveFreshKeysAndNoChangeGoesUnnoticed)
{
  TempDataHome home;
  const std::string text = InitialText();
  const std::string a = home.Root() + "/a.orvopreset";
  const std::string b = home.Root() + "/b.orvopreset";
  ASSERT_TRUE(CPresetManager::WritePresetFile(a, text));
  ASSERT_TRUE(CPresetManager::WritePresetFile(b, text));
  const std::string bytesA = ReadFile(a);
  const std::string bytesB = ReadFile(b);
  // Two writes must not share a key. Comparing 32 bytes covers the key and whatever follows it.
  EXPECT_NE(bytesA.substr(0, 32), bytesB.substr(0, 32));
  for (const std::string& bytes : {bytesA, bytesB})
  {
    ASSERT_EQ(bytes.size(), text.size() + 48);
    CPresetManagerBlock key;
    std::copy(bytes.begin(), bytes.begin() + 16, key.begin());
    // Byte 15 of the key read from the file gives the iv's offset, as WritePresetFile chose it.
    const size_t k = key[15];
    const std::string cipher = bytes.substr(16, k) + bytes.substr(32 + k);
    EXPECT_EQ(DecryptIndependently(key, reinterpret_cast<const uint8_t*>(bytes.data()) + 16 + k, cipher), text);
  }
  // Only a and b remain; a temporary file left by either write would make the count 3.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.Root()), fs::directory_iterator()), 2)
    << "no temporary file stays behind";

  // Every single bit flipped and every length cut short of a small file is noticed.
  const std::string small = CPresetManager::SealPresetText("20004\n0\n0\n", MakeBlock(1, 3), MakeBlock(2, 4));
  std::string opened;
  for (size_t bit = 0; bit < small.size() * 8; ++bit)
  {
    std::string bytes = small;
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    ASSERT_FALSE(CPresetManager::OpenPresetText(bytes, opened)) << "bit " << bit;
    // opened started empty and is reused, so a failed open must leave it empty: no partial text is
    // handed out.
    ASSERT_TRUE(opened.empty());
  }
  // Every prefix from 0 to 57 bytes is rejected, including the bare key.
  for (size_t size = 0; size < small.size(); ++size)
    ASSERT_FALSE(CPresetManager::OpenPresetText(small.substr(0, size), opened)) << "size " << size;
}

// --- Saving ---

/** Stands in for the platform's save dialog: records what it was shown and answers
 *  with a fixed path (empty: the user cancels). */
struct FakeDialog
{
  // Records the arguments as received, before the prompt overwrites fileName and folder.
  struct Call
  {
    std::string fileName;
    std::string folder;
    int action;
    std::string extensions;
  };
  std::string answer;
  std::vector<Call> calls;

  // The returned callable holds this, so the FakeDialog has to outlive every use of the prompt by
  // the manager.
  CPresetManager::FilePrompt Prompt()
  {
    return [this](std::string& fileName, std::string& folder, int action, const char* extensions) {
      calls.push_back({fileName, folder, action, extensions ? extensions : ""});
      fileName = answer;
      // The folder becomes the answer up to and including its last slash; for example,
      // ".../Presets/Pad/Warm" gives ".../Presets/Pad/". An empty answer leaves both fields as the
      // manager set them, apart from fileName, which becomes empty.
      if (!answer.empty())
        folder = answer.substr(0, answer.find_last_of('/') + 1);
    };
  }
};

/** Parameters away from their defaults and slots with awkward amounts. */
void Scramble(Orvo& plug)
{
  // A fixed seed gives the same sequence on every call, so scrambling from the same start always
  // gives the same preset text.
  uint32_t state = 12345;
  const auto next = [&] {
    // A linear congruential step; uint32_t arithmetic wraps modulo 2^32.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 give a value in [0, 1).
    return (state >> 8) / double(1 << 24);
  };
  // Parameters up to and including kRenderingSampleRate keep their values. Each change is also
  // passed to OnParamChange, as a host change would be.
  for (int i = kRenderingSampleRate + 1; i < kNumParams; ++i)
  {
    plug.GetParam(i)->SetNormalized(next());
    plug.OnParamChange(i, iplug::kHost, -1);
  }
  CModManager& mods = *plug.modManager;
  // Amounts of 17, 127 and 0 and a bias of 1e-9 give the stored text values at the ends of their
  // ranges and with many digits.
  mods.AssignMod(kMasterPan, true, kModSrcLFO1, true, kModScaleAbsolute, 17, next(), next(), next(),
                 kModCurveSigmoid, false);
  mods.AssignMod(kMasterPan, true, kModSrcCtrl8, false, kModScaleRelative, 127, 1.0 / 3.0, 2.0 / 3.0, 0.1,
                 kModCurvePower, false);
  mods.AssignMod(kFilter2Base + kFilterFreq, false, kModSrcMPEPress, true, kModScaleRelative, 0, 0.0, 1.0,
                 1e-9, kModCurvePower, false);
}

TEST_F(Library, SavedPresetReloadsExactlyAndBecomesCurrent)
{
  const auto plug = Make();
  CPresetManager& presets = plug->PresetManager();
  Scramble(*plug);
  // Captured after the drop of deleted assignments, so it compares with what SavePreset writes.
  const std::string text = TextNow(*plug);

  FakeDialog dialog{PresetPath("Pad/Warm"), {}};
  presets.SetFilePrompt(dialog.Prompt());
  ASSERT_TRUE(presets.SavePreset());
  ASSERT_EQ(dialog.calls.size(), 1u);
  // The first prompt proposes the current preset's name in the preset folder, with a trailing
  // slash and the extension without its dot.
  EXPECT_EQ(dialog.calls[0].fileName, "!initial");
  EXPECT_EQ(dialog.calls[0].folder, PresetDir() + "/");
  EXPECT_EQ(dialog.calls[0].action, 1);
  EXPECT_EQ(dialog.calls[0].extensions, "orvopreset");

  std::string stored;
  ASSERT_TRUE(CPresetManager::ReadPresetFile(PresetPath("Pad/Warm"), stored));
  EXPECT_EQ(stored, text);
  // 65 factory presets plus "Pad/Warm"; the library was reloaded after the write.
  EXPECT_EQ(plug->NPresets(), 66);
  EXPECT_EQ(presets.GetCurrentPresetName(), "Pad/Warm");
  EXPECT_EQ(presets.GetCurrentFolder(), "Pad");
  EXPECT_EQ(Texts(*Submenu(presets.menu, {"Pad"})),
            (std::vector<std::string>{"Pad/Pad1", "Pad/Pad2", "Pad/Pad3", "Pad/Warm"}));
  EXPECT_EQ(TextNow(*plug), text) << "restored from the reloaded library";

  // Another instance reads it back to the last decimal and the last slot.
  const auto other = Make();
  ASSERT_TRUE(other->PresetManager().RestorePreset("Pad/Warm"));
  EXPECT_EQ(TextNow(*other), text);

  // The next save proposes the current name in the current folder.
  dialog.answer.clear();
  // With an empty answer the dialog counts as cancelled and SavePreset returns false.
  EXPECT_FALSE(presets.SavePreset());
  EXPECT_EQ(dialog.calls.back().fileName, "Warm");
  // This time the folder is the current preset's folder, with no trailing slash, unlike the first
  // prompt.
  EXPECT_EQ(dialog.calls.back().folder, PresetDir() + "/Pad");
}

TEST_F(Library, SaveDialogAnswers)
{
  fs::create_directories(home.Root() + "/elsewhere");
  const auto plug = Make();
  CPresetManager& presets = plug->PresetManager();
  Scramble(*plug);
  const std::string text = TextNow(*plug);
  // The check at the end of the loop uses this scrambled volume to tell whether anything was
  // restored.
  const double volume = plug->GetParam(kMasterVol)->Value();
  ASSERT_NE(volume, 0.5);

  struct Case
  {
    const char* what;
    std::string answer;    // null prompt when "none"
    bool saved;
    std::string written;   // the file that holds the text afterwards, if any
    std::string current;   // the current preset afterwards
  };
  const std::vector<Case> cases = {
    {"no dialog", "none", false, "", "!initial"},
    {"cancelled", "", false, "", "!initial"},
    {"relative path", "Pad/Rel.orvopreset", false, "", "!initial"},
    // Written, but not part of the library: nothing is restored (not even entry 0,
    // which would put the master volume back).
    {"outside the preset folder", home.Root() + "/elsewhere/Out.orvopreset", true,
     home.Root() + "/elsewhere/Out.orvopreset", "!initial"},
    {"beside the preset folder", PresetDir() + "2.orvopreset", true, PresetDir() + "2.orvopreset", "!initial"},
    {"no extension given", PresetDir() + "/Pad/Bare", true, PresetPath("Pad/Bare"), "Pad/Bare"},
    {"a new folder of the user's", PresetDir() + "/Mine/Lead.orvopreset", true, PresetPath("Mine/Lead"), "Mine/Lead"},
    {"top level", PresetDir() + "/Top.orvopreset", true, PresetPath("Top"), "Top"},
  };
  for (const Case& c : cases)
  {
    // Every case starts from "!initial" and scrambles again. With the fixed seed the text matches
    // the one captured above, which the ASSERT confirms.
    presets.RestorePreset("!initial");
    Scramble(*plug);
    ASSERT_EQ(TextNow(*plug), text) << c.what;
    FakeDialog dialog{c.answer, {}};
    // "none" installs an empty FilePrompt, so SavePreset has no dialog to ask.
    presets.SetFilePrompt(c.answer == "none" ? CPresetManager::FilePrompt() : dialog.Prompt());
    // The target's folder is made before the snapshot, so creating "Mine" is not part of what the
    // save does.
    if (!c.written.empty())
      fs::create_directories(fs::path(c.written).parent_path());
    // Snapshot of the whole temporary root: a case that writes nothing must leave every path under
    // it untouched.
    const Snapshot before = TakeSnapshot(home.Root());
    EXPECT_EQ(presets.SavePreset(), c.saved) << c.what;
    if (c.written.empty())
    {
      EXPECT_EQ(TakeSnapshot(home.Root()), before) << c.what;
    }
    else
    {
      std::string stored;
      EXPECT_TRUE(CPresetManager::ReadPresetFile(c.written, stored)) << c.what;
      EXPECT_EQ(stored, text) << c.what;
    }
    // A file written outside the preset folder returns true, yet the current preset stays
    // "!initial".
    EXPECT_EQ(presets.GetCurrentPresetName(), c.current.c_str()) << c.what;
    // Restored from the text at most (to 15 decimals), never from another preset.
    EXPECT_NEAR(plug->GetParam(kMasterVol)->Value(), volume, 1e-15) << c.what;
  }
}

TEST_F(Library, SaveFindsThePresetWhenTheDialogResolvesLinks)
{
  // The data folder is reached through a link; the dialog answers with the real path.
  const std::string real = home.Root() + "/real";
  fs::create_directories(real);
  // The data folder is now a link, so paths through it and paths through real name the same files
  // with different text.
  fs::create_directory_symlink(real, home.DataFolder());
  const auto plug = Make();
  FakeDialog dialog{real + "/Glimmerwerk/Orvo/Presets/Pad/Linked.orvopreset", {}};
  plug->PresetManager().SetFilePrompt(dialog.Prompt());
  ASSERT_TRUE(plug->PresetManager().SavePreset());
  // The name is still found relative to the preset folder, although the dialog's answer ran
  // through the real path.
  EXPECT_EQ(plug->PresetManager().GetCurrentPresetName(), "Pad/Linked");
}

// --- Stepping and the current folder ---

struct HostLog
{
  // Static, so the plain callback can reach it. It is shared by all instances and cleared before
  // each step.
  static inline std::vector<std::pair<int, int>> edits; // (opcode, index) of begin and end edit

  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
  {
    if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
      edits.emplace_back(opcode, index);
    return 0;
  }
};

TEST_F(Library, MovePresetWrapsBothWaysAndTellsTheHost)
{
  // A library of the user's own: the preset folder exists, so nothing is added to it.
  WritePreset(PresetPath("a"), TextWithVolume(0.25));
  WritePreset(PresetPath("B"), TextWithVolume(0.5));
  WritePreset(PresetPath("c"), TextWithVolume(0.75));
  iplug::InstanceInfo info;
  info.mVSTHostCallback = &HostLog::Callback;
  const auto plug = Make(info);
  CPresetManager& presets = plug->PresetManager();
  // "B" sorts between "a" and "c", so the list order is not plain byte order, where uppercase
  // comes first.
  ASSERT_EQ(ListNames(*plug), (std::vector<std::string>{"a", "B", "c"}));
  ASSERT_EQ(presets.GetCurrentPresetName(), "a");

  struct Step
  {
    bool forward;
    int idx;
    double volume;
  };
  // Traced from index 0: back wraps to 2, forward wraps to 0, then 1, 2, 0, back to 2, back to 1.
  // Each step sets the matching volume.
  for (const Step& step : {Step{false, 2, 0.75}, Step{true, 0, 0.25}, Step{true, 1, 0.5}, Step{true, 2, 0.75},
                           Step{true, 0, 0.25}, Step{false, 2, 0.75}, Step{false, 1, 0.5}})
  {
    HostLog::edits.clear();
    EXPECT_TRUE(presets.MovePreset(step.forward));
    EXPECT_EQ(presets.GetCurrentPresetIdx(), step.idx);
    EXPECT_EQ(plug->GetParam(kMasterVol)->Value(), step.volume);
    // Each step wraps its restore in one begin/end edit pair with index -1.
    EXPECT_EQ(HostLog::edits, (std::vector<std::pair<int, int>>{{audioMasterBeginEdit, -1}, {audioMasterEndEdit, -1}}));
  }

  // An index left beyond the list by a reload: forward wraps to 0, backward to the last.
  plug->SetCurrentPresetIdx(10);
  EXPECT_TRUE(presets.MovePreset(true));
  EXPECT_EQ(presets.GetCurrentPresetIdx(), 0);
  plug->SetCurrentPresetIdx(10);
  EXPECT_TRUE(presets.MovePreset(false));
  EXPECT_EQ(presets.GetCurrentPresetIdx(), 2);
}

TEST_F(Library, CurrentFolderFollowsTheCurrentPreset)
{
  FirstStart();
  WritePreset(PresetPath("User/Deep/x"), InitialText());
  const auto plug = Make();
  CPresetManager& presets = plug->PresetManager();
  // "!initial" is current after start and sits at the top level, so the folder is empty.
  EXPECT_EQ(presets.GetCurrentFolder(), "");
  presets.RestorePreset("Bass/Bass1");
  EXPECT_EQ(presets.GetCurrentFolder(), "Bass");
  presets.RestorePreset("User/Deep/x");
  // The folder is everything before the last slash: "User/Deep/x" gives "User/Deep".
  EXPECT_EQ(presets.GetCurrentFolder(), "User/Deep");
  presets.RestorePreset("!initial");
  EXPECT_EQ(presets.GetCurrentFolder(), "");

  // A host's state restore: the stored name picks the current preset and its folder.
  presets.RestorePreset("Pad/Pad2");
  iplug::IByteChunk state;
  // Serialized while "Pad/Pad2" is current. The restore of "!initial" that follows changes the
  // current preset, so the checks below show the state put it back.
  plug->SerializeState(state);
  presets.RestorePreset("!initial");
  // UnserializeState returns the position after what it read; a value above 0 means it read the
  // chunk.
  ASSERT_GT(plug->UnserializeState(state, 0), 0);
  EXPECT_EQ(presets.GetCurrentPresetName(), "Pad/Pad2");
  EXPECT_EQ(presets.GetCurrentFolder(), "Pad");

  // A name no preset has selects entry 0.
  iplug::IByteChunk unknown;
  // A chunk naming a preset that does not exist, followed by the ordinary parameters.
  plug->SerializeStateWithoutRegularParams(unknown, "Gone/Missing");
  plug->SerializeParams(unknown);
  presets.RestorePreset("Bass/Bass2");
  ASSERT_GT(plug->UnserializeState(unknown, 0), 0);
  // The unknown name selects entry 0, whose folder is the top level.
  EXPECT_EQ(presets.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(presets.GetCurrentFolder(), "");

  // The reload restores entry 0 as well.
  presets.RestorePreset("User/Deep/x");
  // ReloadPresets succeeds and restores entry 0, even though "User/Deep/x" was current.
  EXPECT_TRUE(presets.ReloadPresets());
  EXPECT_EQ(presets.GetCurrentFolder(), "");
}

} // namespace
