#pragma once

namespace zelmo {

// One visitor out of several lambdas, for std::visit.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace zelmo
