#pragma once

#include <exception>
#include <utility>

namespace platform {

// Runs `undo` when the scope it guards is left by an error (a failure, memory running
// out, a stopped work), and not when the scope ends as usual: what the work had half
// done is put right on every way out that leaves it half done.
template <class Undo>
class OnFailure {
public:
    explicit OnFailure(Undo undo) : m_undo(std::move(undo)) {}
    ~OnFailure()
    {
        if (std::uncaught_exceptions() > m_unwinding)
            m_undo();
    }
    OnFailure(const OnFailure&) = delete;
    OnFailure& operator=(const OnFailure&) = delete;

private:
    Undo m_undo;
    int m_unwinding = std::uncaught_exceptions();
};

} // namespace platform
