// The popup menu tree: building, sorted insertion, check marks across submenus and
// the selection function that submenus inherit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IPopupMenu.h"

namespace {

using iplug::igraphics::IPopupMenu;

std::vector<std::string> Texts(const IPopupMenu& menu)
{
  std::vector<std::string> texts;
  for (int i = 0; i < menu.NItems(); ++i)
    texts.emplace_back(menu.GetItemText(i));
  return texts;
}

TEST(PopupMenu, BuiltFromTextsAndInsertedByIndex)
{
  IPopupMenu menu("Root", 0, false, {"A", "B", "C"});
  EXPECT_STREQ(menu.GetRootTitle(), "Root");
  EXPECT_EQ(menu.GetChosenItemIdx(), -1);
  EXPECT_EQ(menu.GetChosenItem(), nullptr);
  ASSERT_EQ(Texts(menu), (std::vector<std::string>{"A", "B", "C"}));
  for (int i = 0; i < menu.NItems(); ++i)
  {
    EXPECT_EQ(menu.GetItem(i)->GetFlags(), 0);
    EXPECT_EQ(menu.GetItem(i)->GetTag(), -1);
    EXPECT_EQ(menu.GetItem(i)->GetSubmenu(), nullptr);
  }

  IPopupMenu::Item* x = menu.AddItem("X", 1);
  EXPECT_EQ(menu.GetItem(1), x);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"A", "X", "B", "C"}));
  menu.AddItem("Front", 0, IPopupMenu::kDisabled | IPopupMenu::kChecked);
  menu.AddItem("End", menu.NItems());
  menu.AddItem("Appended");
  menu.AddItem("Beyond", 99);
  menu.AddItem("Below", -7);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Front", "A", "X", "B", "C", "End", "Appended", "Beyond", "Below"}));
  EXPECT_FALSE(menu.GetItem(0)->GetEnabled());
  EXPECT_TRUE(menu.GetItem(0)->GetChecked());
  EXPECT_EQ(menu.GetItem(-1), nullptr);
  EXPECT_EQ(menu.GetItem(menu.NItems()), nullptr);
  EXPECT_STREQ(menu.GetItemText(menu.NItems()), "");

  menu.SetChosenItemIdx(2);
  EXPECT_EQ(menu.GetChosenItem(), x);
  menu.Clear();
  EXPECT_EQ(menu.NItems(), 0);
  EXPECT_EQ(menu.GetChosenItemIdx(), -1);
}

TEST(PopupMenu, AlphabeticalInsertionIgnoresCase)
{
  struct Case
  {
    std::vector<const char*> items;
    const char* added;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
    {{"bass", "Lead", "pad"}, "Keys", {"bass", "Keys", "Lead", "pad"}},
    {{"bass", "Lead", "pad"}, "Aardvark", {"Aardvark", "bass", "Lead", "pad"}},
    {{"bass", "Lead", "pad"}, "zither", {"bass", "Lead", "pad", "zither"}},
    // Equal ignoring case: before the first item that is not smaller.
    {{"bass", "Lead", "pad"}, "LEAD", {"bass", "LEAD", "Lead", "pad"}},
    {{}, "only", {"only"}},
  };
  for (const Case& c : cases)
  {
    IPopupMenu menu;
    for (const char* text : c.items)
      menu.AddItem(text);
    menu.AddItem(c.added, IPopupMenu::kAlphabetical);
    EXPECT_EQ(Texts(menu), c.expected) << c.added;
  }

  // Built entirely by sorted insertion, a menu comes out sorted.
  IPopupMenu sorted;
  for (const char* text : {"Wind", "drum", "Pad", "bass", "FX", "key", "Synth", "string", "!initial"})
    sorted.AddItem(text, IPopupMenu::kAlphabetical);
  EXPECT_EQ(Texts(sorted), (std::vector<std::string>{"!initial", "bass", "drum", "FX", "key", "Pad", "string",
                                                      "Synth", "Wind"}));
}

TEST(PopupMenu, CheckItemAloneReachesEverySubmenu)
{
  IPopupMenu root;
  root.AddItem("Bass/Bass1", IPopupMenu::kAppend, IPopupMenu::kChecked);
  auto bass = std::make_unique<IPopupMenu>();
  bass->AddItem("Bass/Bass1");
  bass->AddItem("Bass/Bass2", IPopupMenu::kAppend, IPopupMenu::kChecked | IPopupMenu::kDisabled);
  auto deep = std::make_unique<IPopupMenu>();
  deep->AddItem("Bass/Bass1");
  deep->AddItem("Other");
  IPopupMenu* deepMenu = deep.get();
  bass->AddItem("Deep", std::move(deep));
  IPopupMenu* bassMenu = bass.get();
  root.AddItem("Bass", std::move(bass));
  // A submenu item whose text matches is only descended into, never checked.
  auto same = std::make_unique<IPopupMenu>();
  root.AddItem("Bass/Bass1", std::move(same));

  root.CheckItemAlone("Bass/Bass1");
  EXPECT_TRUE(root.GetItem(0)->GetChecked());
  EXPECT_TRUE(bassMenu->GetItem(0)->GetChecked());
  EXPECT_FALSE(bassMenu->GetItem(1)->GetChecked());
  EXPECT_FALSE(bassMenu->GetItem(1)->GetEnabled()) << "other flags stay";
  EXPECT_FALSE(bassMenu->GetItem(2)->GetChecked());
  EXPECT_TRUE(deepMenu->GetItem(0)->GetChecked());
  EXPECT_FALSE(deepMenu->GetItem(1)->GetChecked());
  EXPECT_FALSE(root.GetItem(1)->GetChecked());
  EXPECT_FALSE(root.GetItem(2)->GetChecked());

  root.CheckItemAlone("nothing");
  for (const IPopupMenu* menu : {static_cast<const IPopupMenu*>(&root), static_cast<const IPopupMenu*>(bassMenu), static_cast<const IPopupMenu*>(deepMenu)})
  {
    for (int i = 0; i < menu->NItems(); ++i)
      EXPECT_FALSE(menu->GetItem(i)->GetChecked()) << menu->GetItemText(i);
  }
}

TEST(PopupMenu, SubmenusTakeTheParentsSelectionFunction)
{
  std::vector<std::string> calls;
  IPopupMenu root("Root", {"a"}, [&](int idx, IPopupMenu::Item* item) {
    calls.push_back("root " + std::to_string(idx) + " " + (item ? item->GetText() : "null"));
  });
  auto sub = std::make_unique<IPopupMenu>("Sub", std::initializer_list<const char*>{"s0", "s1"},
                                          [&](int, IPopupMenu::Item*) { calls.push_back("own"); });
  IPopupMenu* subMenu = sub.get();
  IPopupMenu::Item* item = root.AddItem("Sub", 0, std::move(sub));
  EXPECT_EQ(item->GetSubmenu(), subMenu);
  EXPECT_EQ(item->GetFlags(), 0);
  EXPECT_EQ(item->GetTag(), -1);
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"Sub", "a"}));

  subMenu->SetChosenItemIdx(1);
  subMenu->ExecFunction();
  root.ExecFunction(); // nothing chosen in the root
  EXPECT_EQ(calls, (std::vector<std::string>{"root 1 s1", "root -1 null"}));

  // A parent without a function leaves the submenu's own.
  IPopupMenu plain;
  calls.clear();
  auto keeps = std::make_unique<IPopupMenu>("", std::initializer_list<const char*>{}, [&](int, IPopupMenu::Item*) {
    calls.push_back("own");
  });
  IPopupMenu* keepsMenu = keeps.get();
  plain.AddItem("Keeps", std::move(keeps));
  keepsMenu->ExecFunction();
  EXPECT_EQ(calls, (std::vector<std::string>{"own"}));
}

} // namespace
