#pragma once
// Fields of the packed record layouts may sit at any address, and gtest's
// assertions bind references to their arguments: a misaligned reference is
// undefined behaviour. A field is read into a value first.

namespace orvik {

template <typename T>
constexpr T Packed(T value) {
    return value;
}

} // namespace orvik
