/*
 * Drives the editor side of IPlugAPIBase through a headless graphics context. EditorPlugin's
 * factory lambda builds a FakeGraphics, and the plugin counts layouts, closes and kDelegate
 * parameter updates. FakeGraphics counts its own window opens, closes and destruction.
 */
#include <gtest/gtest.h>

#include "IGraphicsHeadless.h"
#include "IPlugAPIBase.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace {

/** The headless window host, counting what the delegate asks of it. */
class FakeGraphics : public IGraphicsHeadless
{
public:
  // Same 874 by 631 size as EditorConfig, so the first open matches the configured editor size.
  FakeGraphics(IGEditorDelegate& dlg, int* destroyed)
  : IGraphicsHeadless(dlg, 874, 631, 60, 1.f)
  , mDestroyed(destroyed)
  {
  }
  // The count lives in the plugin because the test reads it after this object has been deleted.
  ~FakeGraphics() override { ++*mDestroyed; }

  void* OpenWindow(void* pParent) override
  {
    ++opens;
    return IGraphicsHeadless::OpenWindow(pParent);
  }
  void CloseWindow() override
  {
    ++closes;
    IGraphicsHeadless::CloseWindow();
  }

  int opens = 0;
  int closes = 0;

private:
  int* mDestroyed;
};

Config EditorConfig()
{
  Config config;
  config.nParams = 1;
  config.plugHasUI = true;
  config.plugWidth = 874;
  config.plugHeight = 631;
  return config;
}

class EditorPlugin : public IPlugAPIBase
{
public:
  EditorPlugin()
  : IPlugAPIBase(EditorConfig())
  {
    GetParam(0)->InitDouble("Level", 0.5, 0.0, 1.0, 0.01);
    mMakeGraphicsFunc = [this] {
      ++made;
      return new FakeGraphics(*this, &destroyed);
    };
    mLayoutFunc = [this](IGraphics*) { ++layouts; };
  }

  // When closeAgainInOnUIClose is set, this calls CloseWindow from inside the close callback, so
  // the tests can check that the nested call is ignored.
  void OnUIClose() override
  {
    ++uiCloses;
    if (closeAgainInOnUIClose)
      CloseWindow();
  }
  void OnParamChangeUI(int /*paramIdx*/, EParamSource source) override
  {
    if (source == kDelegate)
      ++delegateUpdates;
  }

  FakeGraphics* Fake() { return static_cast<FakeGraphics*>(GetUI()); }

  int made = 0;
  int destroyed = 0;
  int layouts = 0;
  int uiCloses = 0;
  int delegateUpdates = 0;
  bool closeAgainInOnUIClose = false;
};

// Only its address is used, as a non-null parent handle.
int kParentWindow = 0;

} // namespace

TEST(EditorDelegate, OpeningTwiceKeepsTheContextAndReopensItsWindow)
{
  EditorPlugin plugin;
  void* view = plugin.OpenWindow(&kParentWindow);
  ASSERT_NE(view, nullptr);
  FakeGraphics* first = plugin.Fake();
  // The second open keeps the same context and view but runs the layout again and re-sends the
  // single parameter.
  EXPECT_EQ(plugin.OpenWindow(&kParentWindow), view);
  EXPECT_EQ(plugin.Fake(), first);
  EXPECT_EQ(plugin.made, 1);
  EXPECT_EQ(first->opens, 2);
  EXPECT_EQ(plugin.layouts, 2);
  EXPECT_EQ(plugin.delegateUpdates, 2) << "each open sends every parameter to the editor";

  plugin.CloseWindow();
  EXPECT_EQ(plugin.GetUI(), nullptr);
  EXPECT_EQ(plugin.destroyed, 1);
}

TEST(EditorDelegate, AReentrantCloseDoesNothingTheSecondTime)
{
  EditorPlugin plugin;
  plugin.closeAgainInOnUIClose = true;
  plugin.OpenWindow(&kParentWindow);
  plugin.CloseWindow();
  // One OnUIClose and one destruction: the nested CloseWindow found nothing left to close.
  EXPECT_EQ(plugin.uiCloses, 1);
  EXPECT_EQ(plugin.destroyed, 1);
}

TEST(EditorDelegate, WithoutAFactoryThereIsNoEditor)
{
  struct NoEditor : EditorPlugin
  {
    NoEditor() { mMakeGraphicsFunc = nullptr; }
  } noEditor;
  EXPECT_EQ(noEditor.OpenWindow(&kParentWindow), nullptr);
  noEditor.CloseWindow();
  // CloseWindow still calls OnUIClose even though no editor was ever opened.
  EXPECT_EQ(noEditor.uiCloses, 1);
}

TEST(EditorDelegate, AnAttachedContextIsClosedButNotDestroyed)
{
  EditorPlugin plugin;
  auto* attached = new FakeGraphics(plugin, &plugin.destroyed);
  plugin.AttachGraphics(attached);
  plugin.OpenWindow(&kParentWindow);
  plugin.CloseWindow();
  EXPECT_EQ(plugin.made, 0);
  EXPECT_EQ(attached->closes, 1);
  EXPECT_EQ(plugin.destroyed, 0);
  EXPECT_EQ(plugin.GetUI(), attached);
}

TEST(EditorDelegate, TheEditorReopensAtItsLastSizeAndScale)
{
  EditorPlugin plugin;
  plugin.OpenWindow(&kParentWindow);
  EXPECT_EQ(plugin.GetUI()->Width(), 874) << "no editor data yet: the configured size";
  EXPECT_EQ(plugin.GetEditorData().Size(), 0);

  plugin.GetUI()->Resize(728, 531, 1.5f);
  // 12 bytes hold the width and height as int32 and the scale as float; the reported editor width
  // is the scaled one, 728 * 1.5 = 1092.
  EXPECT_EQ(plugin.GetEditorData().Size(), 12);
  EXPECT_EQ(plugin.GetEditorWidth(), static_cast<int>(728 * 1.5f));
  plugin.CloseWindow();

  plugin.OpenWindow(&kParentWindow);
  EXPECT_EQ(plugin.GetUI()->Width(), 728);
  EXPECT_EQ(plugin.GetUI()->Height(), 531);
  EXPECT_FLOAT_EQ(plugin.GetUI()->GetDrawScale(), 1.5f);
  plugin.CloseWindow();
}

TEST(EditorDelegate, EditorDataFromAChunkIsReadOnlyWhenWhole)
{
  EditorPlugin plugin;
  IByteChunk data;
  const int32_t w = 800, h = 600;
  const float scale = 2.f;
  data.Put(&w);
  data.Put(&h);
  // Only 8 of the 12 bytes are present, so the read fails and the stored editor data stays empty.
  EXPECT_EQ(plugin.SetEditorData(data, 0), -1);
  EXPECT_EQ(plugin.GetEditorData().Size(), 0);
  data.Put(&scale);
  EXPECT_EQ(plugin.SetEditorData(data, 0), 12);
  EXPECT_EQ(plugin.GetEditorData().Size(), 12);
}
