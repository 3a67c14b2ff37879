// Host automation from two threads at once: the host's main thread and its audio
// thread, while the audio thread renders. Meant to run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "FrameworkPlugin.h"
#include "VstHost.h"

TEST(Vst2Threads, AutomationFromTheMainThreadWhileTheAudioThreadRenders)
{
  OrvoHost host;
  host.SetRecording(false);
  AEffect* effect = host.Effect();
  constexpr int kRounds = 300;
  std::atomic<bool> audioDone{false};

  std::thread audio([&] {
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (int round = 0; round < kRounds; ++round)
    {
      if (round % 50 == 0)
        host.SendMidi({{0x90, 48 + round / 50, 100, 0}});
      effect->setParameter(effect, 8, static_cast<float>(round % 10) / 10.f); // MasterVol
      effect->processReplacing(effect, nullptr, outputs, 256);
    }
    audioDone = true;
  });

  // The main thread sweeps every parameter except the two rate choices (whose
  // changes reset the engine) and keeps going until the audio thread is done.
  for (int round = 0; round < kRounds || !audioDone; ++round)
  {
    const int idx = 2 + round % 144;
    if (idx != 8)
      effect->setParameter(effect, idx, static_cast<float>(round % 7) / 6.f);
    char text[] = "0.5";
    effect->dispatcher(effect, effString2Parameter, 9, 0, text, 0.f); // MasterPan
    effect->getParameter(effect, idx);
  }
  audio.join();

  for (int idx = 2; idx < 146; ++idx)
    effect->setParameter(effect, idx, 0.f);
  for (int idx = 2; idx < 146; ++idx)
    EXPECT_EQ(effect->getParameter(effect, idx), 0.f) << idx;
  host.Dispatch(effMainsChanged, 0, 0);
}

namespace {

// The queue toward the editor takes one producer at a time; values from two threads
// must all arrive, in order per parameter, and end at the last value set.
void RunTwoProducers()
{
  FrameworkHost host;
  host.Start();
  host.SetRecording(false);
  AEffect* effect = host.Effect();
  constexpr int kValues = 200; // two producers stay below the queue's 512 slots
  std::atomic<int> producersDone{0};

  std::thread audio([&] {
    std::vector<float> left(32), right(32);
    float* outputs[2] = {left.data(), right.data()};
    for (int i = 1; i <= kValues; ++i)
    {
      effect->setParameter(effect, 0, static_cast<float>(i) / kValues);
      effect->processReplacing(effect, nullptr, outputs, 32);
    }
    ++producersDone;
  });
  std::thread main([&] {
    for (int i = 1; i <= kValues; ++i)
      effect->setParameter(effect, 3, static_cast<float>(i) / kValues);
    ++producersDone;
  });
  // This thread plays the editor's timer.
  while (producersDone < 2)
    host.plug->DrainToEditor();
  audio.join();
  main.join();
  host.plug->DrainToEditor();

  std::vector<double> level, depth;
  for (const auto& [idx, value] : host.plug->editorValues)
  {
    ASSERT_TRUE(idx == 0 || idx == 3) << idx;
    (idx == 0 ? level : depth).push_back(value);
  }
  for (const auto* values : {&level, &depth})
  {
    ASSERT_FALSE(values->empty());
    EXPECT_LE(values->size(), static_cast<size_t>(kValues));
    EXPECT_TRUE(std::is_sorted(values->begin(), values->end()));
  }
  EXPECT_DOUBLE_EQ(level.back(), 1.0);
  EXPECT_DOUBLE_EQ(depth.back(), 100.0);
}

} // namespace

TEST(Vst2Threads, EditorQueueTakesTwoProducers)
{
  for (int run = 0; run < 20; ++run)
  {
    SCOPED_TRACE(run);
    RunTwoProducers();
  }
}
