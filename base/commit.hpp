// The moment long work makes its output visible. Work that writes several
// files keeps them aside until it has made all of them, then claims its
// commit here before it moves them into place: a background task installs a
// claim that its cancel refuses once it came first (and that refuses the
// cancel once it came first), so a cancelled task never leaves part of its
// output behind. Without a claim installed on this thread, claim() grants it.
#pragma once

#include <functional>

namespace base::commit {

// The claim of the work this thread is doing; null when nobody can cancel it.
inline thread_local const std::function<bool()>* CLAIM = nullptr;

// Whether the work may make its output visible now; true once granted.
[[nodiscard]] inline bool claim() { return CLAIM == nullptr || (*CLAIM)(); }

// Installs `claim` for this thread's work until the scope closes (scopes nest).
class Scope {
public:
    explicit Scope(const std::function<bool()>* claim) : outer_(CLAIM) { CLAIM = claim; }
    ~Scope() { CLAIM = outer_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const std::function<bool()>* outer_;
};

}  // namespace base::commit
