/*
 * Keeps a bounded history of named calls with shortened parameters. append stores a reduced copy
 * with its approximate size and then drops entries from the front, while truncate_to takes them
 * off the back. entries_ and sizes_ run in parallel and bytes_ is the sum of sizes_, so a change
 * to one must be made to all three.
 */
#include "engine/action_log.hpp"

#include <fmt/format.h>

#include "base/json/value.hpp"

namespace velmora_engine {
namespace {

using base::json::Value;

// A copy with long strings replaced by "<N bytes>", and its approximate size.
Value abbreviated(const Value& v, std::size_t& bytes, std::size_t depth = 0) {
    // A flat charge for each value, nested ones included. A 2000-byte string thus counts 16 plus
    // the 12 bytes of its note.
    bytes += 16;
    switch (v.kind()) {
        case base::json::Kind::String: {
            const std::string& s = v.as_string();
            if (s.size() > ActionLog::kMaxStringBytes) {
                std::string note = fmt::format("<{} bytes>", s.size());
                bytes += note.size();
                return Value(std::move(note));
            }
            bytes += s.size();
            return v;
        }
        case base::json::Kind::Array: {
            base::json::Array out;
            out.reserve(v.as_array().size());
            for (const Value& item : v.as_array()) out.push_back(abbreviated(item, bytes, depth + 1));
            return Value(std::move(out));
        }
        case base::json::Kind::Object: {
            base::json::Object out;
            for (const auto& [key, item] : v.as_object()) {
                bytes += key.size();
                out.insert_or_assign(key, abbreviated(item, bytes, depth + 1));
            }
            return Value(std::move(out));
        }
        default:
            return v;
    }
}

}  // namespace

std::size_t ActionLog::size() const { return entries_.size(); }

bool ActionLog::empty() const { return entries_.empty(); }

const ActionLog::Entry& ActionLog::at(std::size_t index) const { return entries_.at(index); }

const ActionLog::Entry& ActionLog::back() const { return entries_.back(); }

void ActionLog::append(std::string_view name, const Value& params) {
    std::size_t size = name.size();
    Value kept = abbreviated(params, size);
    entries_.emplace_back(std::string(name), std::move(kept));
    sizes_.push_back(size);
    bytes_ += size;
    ++appended_;
    // The newest entry stays even if it alone exceeds kMaxBytes. appended_ is left untouched here,
    // which keeps earlier marks usable.
    while (entries_.size() > 1 && (entries_.size() > kMaxEntries || bytes_ > kMaxBytes)) {
        bytes_ -= sizes_.front();
        entries_.pop_front();
        sizes_.pop_front();
    }
}

void ActionLog::truncate_to(std::size_t mark) {
    while (appended_ > mark && !entries_.empty()) {
        bytes_ -= sizes_.back();
        entries_.pop_back();
        sizes_.pop_back();
        --appended_;
    }
    // Reached when the cap had already dropped entries after the mark: with 10 appended, 2 kept
    // and mark 5, the loop stops at 8 and the count is set to 5.
    if (appended_ > mark) appended_ = mark;
}

}  // namespace velmora_engine
