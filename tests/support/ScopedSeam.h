#pragma once
// Installs a function through one of the stand-ins' seams for the life of a
// test scope ("set...ForTesting" and the like, which answer the function they
// replace) and puts the previous one back at the end.

#include <utility>

namespace qvtest {

template <typename Function>
class ScopedSeam
{
public:
    using Setter = Function (*)(Function);

    ScopedSeam(Setter setter, Function function) : _setter(setter), _previous(setter(std::move(function))) {}
    ~ScopedSeam() { _setter(std::move(_previous)); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Setter _setter;
    Function _previous;
};

}  // namespace qvtest
