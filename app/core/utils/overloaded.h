#pragma once

#include <concepts>
#include <type_traits>

namespace zelmo {

// One visitor out of several lambdas, for std::visit.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// One case for several named alternatives (`[](const OneOf<A, B> auto&) {}`). Visits list their
// alternatives this way instead of a catch-all, so an alternative added later matches no case
// and stops the build where it has to be decided.
template <typename T, typename... Alternatives>
concept OneOf = (std::same_as<std::remove_cvref_t<T>, Alternatives> || ...);

}  // namespace zelmo
