#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CPresetManager.h"
#include "FactoryPresets.h"
#include "Orvo.h"
#include "TempDataHome.h"

namespace fs = std::filesystem;
using iplug::igraphics::IPopupMenu;

constexpr int kVersion = 20004;

/** One thing under a folder as far as a write could change it. */
struct SNode
{
  char kind = '?'; // f file, d folder, l link, p pipe
  std::string content; // files up to 1 MiB, the target of a link
  off_t size = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;

  bool operator==(const SNode&) const = default;
};

using Snapshot = std::map<std::string, SNode>;

inline void SnapshotInto(const std::string& root, const std::string& relative, Snapshot& out)
{
  const std::string path = relative.empty() ? root : root + "/" + relative;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return;
  SNode node;
  node.size = st.st_size;
  node.inode = st.st_ino;
  node.mode = st.st_mode;
  node.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  node.ctimeNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  if (S_ISLNK(st.st_mode))
  {
    node.kind = 'l';
    node.content = fs::read_symlink(path).string();
  }
  else if (S_ISFIFO(st.st_mode))
    node.kind = 'p';
  else if (S_ISREG(st.st_mode))
  {
    node.kind = 'f';
    if (st.st_size <= (1 << 20))
    {
      std::ifstream in(path, std::ios::binary);
      node.content.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  else if (S_ISDIR(st.st_mode))
  {
    node.kind = 'd';
    if (DIR* dir = opendir(path.c_str()))
    {
      std::vector<std::string> names;
      while (const dirent* e = readdir(dir))
      {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
          names.push_back(name);
      }
      closedir(dir);
      for (const std::string& name : names)
        SnapshotInto(root, relative.empty() ? name : relative + "/" + name, out);
    }
  }
  out[relative] = node;
}

/** Every file, folder, link and pipe under root with its contents, inode and times. */
inline Snapshot TakeSnapshot(const std::string& root)
{
  Snapshot out;
  SnapshotInto(root, "", out);
  return out;
}

inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/** The text of the factory preset "!initial": a real preset text of about 3 kB. */
inline std::string InitialText()
{
  return CPresetManager::ExpandFactoryBody(kFactoryPresets[0].body, kVersion);
}

/** A real preset text with the master volume at volume. */
inline std::string TextWithVolume(double volume)
{
  std::vector<std::string> lines;
  std::istringstream in(InitialText());
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  const size_t firstValue = lines.size() - kNumParams;
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.15f", volume);
  lines[firstValue + kMasterVol] = buffer;
  std::string out;
  for (const std::string& line : lines)
    out += line + "\n";
  return out;
}

inline void WritePreset(const std::string& path, const std::string& text)
{
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(CPresetManager::WritePresetFile(path, text)) << path;
}

inline std::vector<std::string> ListNames(Orvo& plug)
{
  std::vector<std::string> names;
  for (int i = 0; i < plug.NPresets(); ++i)
    names.emplace_back(plug.GetPresetName(i));
  return names;
}

inline std::vector<std::string> FactoryNames()
{
  std::vector<std::string> names;
  for (const SFactoryPreset& preset : kFactoryPresets)
    names.emplace_back(preset.name);
  return names;
}

inline std::vector<std::string> Texts(const IPopupMenu& menu)
{
  std::vector<std::string> texts;
  for (int i = 0; i < menu.NItems(); ++i)
    texts.emplace_back(menu.GetItemText(i));
  return texts;
}

/** The texts of the menu's plain items, depth first. */
inline void MenuPresetsInto(const IPopupMenu& menu, std::vector<std::string>& out)
{
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    if (item->GetSubmenu())
      MenuPresetsInto(*item->GetSubmenu(), out);
    else
      out.emplace_back(item->GetText());
  }
}

inline std::vector<std::string> MenuPresets(const IPopupMenu& menu)
{
  std::vector<std::string> out;
  MenuPresetsInto(menu, out);
  return out;
}

/** The submenu reached through the items with these texts, or null. */
inline const IPopupMenu* Submenu(const IPopupMenu& menu, const std::vector<std::string>& path)
{
  const IPopupMenu* current = &menu;
  for (const std::string& text : path)
  {
    const int idx = current->GetIndexOfItem(text.c_str());
    if (idx < 0 || !current->GetItem(idx)->GetSubmenu())
      return nullptr;
    current = current->GetItem(idx)->GetSubmenu();
  }
  return current;
}

/** The preset text of the plug-in's state, once the audio thread's housekeeping has
 *  dropped what a restore marked for deletion. */
inline std::string TextNow(Orvo& plug)
{
  plug.modManager->ProcessModDelete();
  return plug.PresetManager().GetPresetText();
}

/** A preset library in a temporary data folder. */
class LibraryTest : public ::testing::Test
{
protected:
  TempDataHome home; // first: the plug-in takes its folders from the environment

  std::string PresetDir() const { return home.DataFolder() + "/Glimmerwerk/Orvo/Presets"; }
  std::string PresetPath(const std::string& name) const { return PresetDir() + "/" + name + ".orvopreset"; }
  static std::unique_ptr<Orvo> Make(iplug::InstanceInfo info = {}) { return std::make_unique<Orvo>(info); }

  /** The first start, done and gone: the factory library is on disk. */
  void FirstStart() { Make(); }

  static void Reload(Orvo& plug)
  {
    plug.EmptyPresets();
    plug.PresetManager().LoadPresets();
  }
};
