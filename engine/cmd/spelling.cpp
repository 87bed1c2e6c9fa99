/*
 * Declares the commands for spell checking, the document's user dictionary and its hyphenation
 * exceptions. The entries are constant data that specs() exposes to the registry as a view.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::spelling {
namespace {

constexpr CommandSpec kSpellingSpecs[] = {
    {.shortcut = "Cmd+I",
     .name = "spelling.check",
     .label = "Check Spelling…",
     .menu = menus::kMenuEditSpelling,
     .params = "{story?, suggestions?: true} → [{story, start, end, word, suggestions}]",
     .enabled = &cmd::has_doc},
    {.name = "hyphenation.addException",
     .label = "Add Hyphenation Exception",
     .menu = menus::kMenuEditSpellingUserDictionary,
     .params = "{word: \"ex~am~ple\" (breaks only at ~) or a word with no ~ (never hyphenated)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "hyphenation.removeException",
     .label = "Remove Hyphenation Exception",
     .params = "{word} (with or without ~)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "hyphenation.list",
     .label = "Hyphenation Exceptions",
     .params = "{} → [word]",
     .enabled = &cmd::has_doc},
    {.name = "spelling.setWords",
     .label = "User Dictionary",
     .params = "{words: [word]} — replace the document's user dictionary",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "spelling.words",
     .label = "User Dictionary Words",
     .params = "{} → [word]",
     .enabled = &cmd::has_doc},
    {.name = "spelling.addWord",
     .label = "Add to Dictionary",
     .menu = menus::kMenuEditSpelling,
     .params = "{word}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "spelling.change",
     .label = "Change",
     .params = "{story, start, end, to}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kSpellingSpecs; }

}  // namespace velmora_engine::cmd::spelling
