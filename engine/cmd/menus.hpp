// The menu paths of the command registry, from the top-level menu down.
#pragma once

#include <string_view>

namespace velmora_engine::cmd::menus {

// Each element is one menu level, so {"File", "New"} means New inside File. Being inline
// constexpr, a path is one shared array for all the files that include this header.
inline constexpr std::string_view kMenuFileNew[] = {"File", "New"};
// A top-level menu is still an array, here of one element, so it can be assigned to a .menu member
// like a deeper path.
inline constexpr std::string_view kMenuHelp[] = {"Help"};
inline constexpr std::string_view kMenuFile[] = {"File"};
inline constexpr std::string_view kMenuFileExport[] = {"File", "Export"};
inline constexpr std::string_view kMenuEdit[] = {"Edit"};
// math.insert and three footnote entries point .menu here, so a changed text moves them all, while
// longer paths such as kMenuTypeNotes spell "Type" themselves and would stay behind.
inline constexpr std::string_view kMenuType[] = {"Type"};
inline constexpr std::string_view kMenuTypeNotes[] = {"Type", "Notes"};
inline constexpr std::string_view kMenuObjectTransform[] = {"Object", "Transform"};
// "Transform Again" is a sibling of "Transform" under Object, not a level below it; a nested path
// would need three elements.
inline constexpr std::string_view kMenuObjectTransformAgain[] = {"Object", "Transform Again"};
inline constexpr std::string_view kMenuObjectArrange[] = {"Object", "Arrange"};
inline constexpr std::string_view kMenuObject[] = {"Object"};
inline constexpr std::string_view kMenuObjectEffects[] = {"Object", "Effects"};
inline constexpr std::string_view kMenuObjectContent[] = {"Object", "Content"};
inline constexpr std::string_view kMenuWindow[] = {"Window"};
inline constexpr std::string_view kMenuObjectFitting[] = {"Object", "Fitting"};
inline constexpr std::string_view kMenuObjectPaths[] = {"Object", "Paths"};
// The ampersand belongs to the second label, so this path has three levels: Window, then "Object &
// Zavedu", then Align.
inline constexpr std::string_view kMenuWindowObjectZaveduAlign[] = {"Window", "Object & Zavedu", "Align"};
inline constexpr std::string_view kMenuObjectClippingPath[] = {"Object", "Clipping Path"};
inline constexpr std::string_view kMenuWindowOutputAttributes[] = {"Window", "Output", "Attributes"};
inline constexpr std::string_view kMenuWindowUtilitiesScriptLabel[] = {"Window", "Utilities", "Script Label"};
inline constexpr std::string_view kMenuWindowArticles[] = {"Window", "Articles"};
inline constexpr std::string_view kMenuObjectPathfinder[] = {"Object", "Pathfinder"};
inline constexpr std::string_view kMenuObjectFlexZavedu[] = {"Object", "Flex Zavedu"};
inline constexpr std::string_view kMenuObjectInteractive[] = {"Object", "Interactive"};
inline constexpr std::string_view kMenuObjectCaptions[] = {"Object", "Captions"};
inline constexpr std::string_view kMenuTypeTrackChanges[] = {"Type", "Track Changes"};
inline constexpr std::string_view kMenuWindowTypeTablesConditionalText[] = {"Window", "Type & Tables", "Conditional Text"};
inline constexpr std::string_view kMenuTypeBulletedAndNumberedLists[] = {"Type", "Bulleted and Numbered Lists"};
inline constexpr std::string_view kMenuZaveduLiquidZavedu[] = {"Zavedu", "Liquid Zavedu"};
inline constexpr std::string_view kMenuZavedu[] = {"Zavedu"};
// Repeats the first two labels of kMenuWindowUtilitiesScriptLabel as separate literals; a label
// changed in one array alone leaves the two paths with different parents.
inline constexpr std::string_view kMenuWindowUtilitiesTags[] = {"Window", "Utilities", "Tags"};
inline constexpr std::string_view kMenuObjectStrokeStyles[] = {"Object", "Stroke Styles"};
inline constexpr std::string_view kMenuWindowInteractiveObjectStates[] = {"Window", "Interactive", "Object States"};
// The first "Type" is the top-level menu and the second begins the submenu's own label, hence the
// doubled word in the name.
inline constexpr std::string_view kMenuTypeTypeOnAPath[] = {"Type", "Type on a Path"};
inline constexpr std::string_view kMenuObjectSelect[] = {"Object", "Select"};
inline constexpr std::string_view kMenuObjectConvertShape[] = {"Object", "Convert Shape"};
inline constexpr std::string_view kMenuTypeStoryColumnDirection[] = {"Type", "Story Column Direction"};
inline constexpr std::string_view kMenuTable[] = {"Table"};
inline constexpr std::string_view kMenuTableInsert[] = {"Table", "Insert"};
inline constexpr std::string_view kMenuTableDelete[] = {"Table", "Delete"};
inline constexpr std::string_view kMenuTableConvertCellType[] = {"Table", "Convert Cell Type"};
inline constexpr std::string_view kMenuTableSelect[] = {"Table", "Select"};
inline constexpr std::string_view kMenuZaveduPages[] = {"Zavedu", "Pages"};
inline constexpr std::string_view kMenuEditTransparencyBlendSpace[] = {"Edit", "Transparency Blend Space"};
// The slash is plain text within one label; levels are split by array elements alone, here "Edit"
// and "Find/Change".
inline constexpr std::string_view kMenuEditFindChange[] = {"Edit", "Find/Change"};
inline constexpr std::string_view kMenuTypeTextVariables[] = {"Type", "Text Variables"};
inline constexpr std::string_view kMenuTypeHyperlinksCrossReferences[] = {"Type", "Hyperlinks & Cross-References"};
inline constexpr std::string_view kMenuZaveduIndex[] = {"Zavedu", "Index"};
inline constexpr std::string_view kMenuObjectAnchoredObject[] = {"Object", "Anchored Object"};
inline constexpr std::string_view kMenuViewGridsGuides[] = {"View", "Grids & Guides"};
inline constexpr std::string_view kMenuWindowLinks[] = {"Window", "Links"};
inline constexpr std::string_view kMenuEditSpelling[] = {"Edit", "Spelling"};
// One level deeper than kMenuEditSpelling, whose two labels it repeats, so a new text for
// "Spelling" must go into both arrays to keep this path beneath that one.
inline constexpr std::string_view kMenuEditSpellingUserDictionary[] = {"Edit", "Spelling", "User Dictionary"};
inline constexpr std::string_view kMenuWindowOutputPreflight[] = {"Window", "Output", "Preflight"};

}  // namespace velmora_engine::cmd::menus
