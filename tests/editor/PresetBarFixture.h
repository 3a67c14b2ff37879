#pragma once

// The editor with the factory library, and what a user's session with the preset bar
// and the settings menu needs: where the buttons are, what the dialogs answered, what
// the preset folder holds, and what a note sounds like.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CPresetManager.h"
#include "OrvoEditorFixture.h"
#include "OrvoPresetControls.h"

namespace fs = std::filesystem;
using iplug::igraphics::EFileAction;
using iplug::igraphics::EMsgBoxResult;
using iplug::igraphics::EMsgBoxType;
using iplug::igraphics::IPopupMenu;

class PresetBarFixture : public OrvoEditorFixture
{
protected:
  // Centres of the preset bar's buttons and name in the full window.
  static constexpr float kButtonY = 454.5f;
  static constexpr float kMenuX = 707.5f;
  static constexpr float kPreviousX = 730.5f;
  static constexpr float kNextX = 754.5f;
  static constexpr float kSaveX = 777.5f;
  static constexpr float kNameX = 743.f;
  static constexpr float kNameY = 476.5f;
  static constexpr float kCogX = 782.5f;
  static constexpr float kCogY = 502.5f;

  CPresetManager& Presets() { return plugin->PresetManager(); }
  std::string PresetDir() { return Presets().presetDir; }
  std::string PresetPath(const std::string& name) { return PresetDir() + "/" + name + CPresetManager::kExtension; }
  /** The name the preset bar shows after the next frame. */
  std::string ShownName()
  {
    UI().Tick();
    return Manager().GetPresetControl()->GetShownName();
  }

  void Press(float x, float y = kButtonY)
  {
    UI().Click(x, y);
    UI().Tick();
  }

  /** The save dialog answers with this file (a full path; empty: cancelled). */
  void AnswerSaveWith(const std::string& file)
  {
    UI().SetFilePromptHandler([file](EFileAction, std::string& fileName, std::string& folder, const std::string&) {
      if (file.empty())
        return false;
      fileName = file;
      if (file.back() != '/' && file.find_last_of('/') != std::string::npos)
        folder = file.substr(0, file.find_last_of('/') + 1);
      return true;
    });
  }

  /** Every file below the preset folder with its bytes. */
  std::map<std::string, std::string> FolderContents()
  {
    std::map<std::string, std::string> contents;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(PresetDir(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
    {
      if (!it->is_regular_file())
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      contents[it->path().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
  }

  /** The static controls bound to a parameter whose value differs from it. */
  std::vector<int> ControlsOffTheirParameters()
  {
    std::vector<int> off;
    for (int i = 0; i < Manager().StaticControlCount(); i++)
    {
      iplug::igraphics::IControl* c = UI().GetControl(i);
      const int param = c->GetParamIdx();
      if (param >= 0 && std::abs(c->GetValue() - plugin->GetParam(param)->GetNormalized()) > 1e-9)
        off.push_back(param);
    }
    return off;
  }

  /** Half a second of middle C and its release, from a fixed random state. */
  static std::vector<double> PlayNote(Orvo& plug)
  {
    plug.SetSampleRate(44100.0);
    plug.SetBlockSize(256);
    plug.OnReset();
    plug.mt.seed(7);
    plug.noise.seed(5489u);
    std::vector<double> left(256), right(256), out;
    for (int block = 0; block < 120; block++)
    {
      if (block == 0)
        plug.ProcessMidiMsg(iplug::IMidiMsg{0, 0x90, 60, 100});
      if (block == 86)
        plug.ProcessMidiMsg(iplug::IMidiMsg{0, 0x80, 60, 0});
      double* outputs[2] = {left.data(), right.data()};
      plug.ProcessBlock(nullptr, outputs, 256);
      out.insert(out.end(), left.begin(), left.end());
      out.insert(out.end(), right.begin(), right.end());
    }
    return out;
  }
};
