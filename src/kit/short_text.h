// Counted text of at most Max bytes, the door's string type. Assigning or
// appending past Max cuts the text there, exactly as the door's fields and the
// 255-byte line buffers expect. Bytes, not UTF-8: CP437 text passes unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

template <std::size_t Max>
class ShortText {
    static_assert(Max >= 1 && Max <= 255, "counted text holds 1 to 255 bytes");

public:
    static constexpr std::size_t capacity = Max;

    // Only the first length_ bytes are ever read, so the rest of the buffer
    // is left as it is: neither an empty text nor one made from another
    // clears it first. Made when the program is built (constinit data that
    // holds one), it is cleared, so it is a constant: nothing runs for it at
    // start, and its page is not touched until it is used.
    constexpr ShortText() {
        if (std::is_constant_evaluated()) bytes_.fill(0);
    }
    ShortText(std::string_view text) { assign(text); }  // NOLINT: cuts like the door's assignment
    ShortText(const char* text) { assign(std::string_view(text)); }  // NOLINT
    ShortText(const std::string& text) { assign(std::string_view(text)); }  // NOLINT
    template <std::size_t Other>
    ShortText(const ShortText<Other>& other) { assign(other.view()); }  // NOLINT

    ShortText& operator=(std::string_view text) { assign(text); return *this; }
    ShortText& operator=(const char* text) { assign(std::string_view(text)); return *this; }
    ShortText& operator=(const std::string& text) { assign(std::string_view(text)); return *this; }
    template <std::size_t Other>
    ShortText& operator=(const ShortText<Other>& other) { assign(other.view()); return *this; }

    void assign(std::string_view text) {
        length_ = static_cast<std::uint8_t>(std::min(text.size(), Max));
        std::copy_n(text.data(), length_, bytes_.data());
    }
    void clear() { length_ = 0; }

    // Appends what fits; the rest is cut.
    ShortText& append(std::string_view text) {
        const std::size_t room = Max - length_;
        const std::size_t taken = std::min(room, text.size());
        std::copy_n(text.data(), taken, bytes_.data() + length_);
        length_ = static_cast<std::uint8_t>(length_ + taken);
        return *this;
    }
    ShortText& append(char c) {
        if (length_ < Max) bytes_[length_++] = c;
        return *this;
    }
    ShortText& operator+=(std::string_view text) { return append(text); }
    ShortText& operator+=(char c) { return append(c); }
    template <std::size_t Other>
    ShortText& operator+=(const ShortText<Other>& other) { return append(other.view()); }

    void pop_back() { if (length_ > 0) --length_; }
    void erase_front(std::size_t count = 1) {
        count = std::min<std::size_t>(count, length_);
        std::copy(bytes_.begin() + count, bytes_.begin() + length_, bytes_.begin());
        length_ = static_cast<std::uint8_t>(length_ - count);
    }
    void resize(std::size_t size, char fill = ' ') {
        size = std::min(size, Max);
        for (std::size_t i = length_; i < size; ++i) bytes_[i] = fill;
        length_ = static_cast<std::uint8_t>(size);
    }

    std::size_t size() const { return length_; }
    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    const char* data() const { return bytes_.data(); }
    char& operator[](std::size_t i) { return bytes_[i]; }
    const char& operator[](std::size_t i) const { return bytes_[i]; }
    std::string_view view() const { return std::string_view(bytes_.data(), length_); }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT

    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
    template <std::size_t Other>
    friend bool operator==(const ShortText& a, const ShortText<Other>& b) { return a.view() == b.view(); }

private:
    std::array<char, Max> bytes_;
    std::uint8_t length_ = 0;
};

// Concatenation gives a 255-byte counted text, cut like the door's own string
// expressions: a 254-byte text plus CR LF keeps only the CR.
using Text255 = ShortText<255>;
template <std::size_t A>
Text255 operator+(const ShortText<A>& a, std::string_view b) {
    Text255 result(a.view());
    result.append(b);
    return result;
}
template <std::size_t A, std::size_t B>
Text255 operator+(const ShortText<A>& a, const ShortText<B>& b) {
    Text255 result(a.view());
    result.append(b.view());
    return result;
}
template <std::size_t B>
Text255 operator+(std::string_view a, const ShortText<B>& b) {
    Text255 result(a);
    result.append(b.view());
    return result;
}
