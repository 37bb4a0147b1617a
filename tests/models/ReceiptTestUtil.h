/*
 * Gives the receipt tests their conversions between hex text, byte vectors and MByteBuffer, and a
 * list with one instance of each receipt model. Tests write expected bytes as hex, pass them
 * through hexNorm and compare them with hexOf of the real buffer, so a failure prints two readable
 * strings.
 */
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MByteBuffer.h"
#include "Model_Kesta.h"
#include "Model_Lumo.h"
#include "Model_LumoII.h"
#include "Model_Orvel.h"
#include "Model_OrvelII.h"
#include "Model_Sarik.h"
#include "Model_Tevan.h"

// "1B 61 00" -> bytes; "*250 00" repeats a byte.
inline std::vector<unsigned char> hexBytes(const std::string& text)
{
    std::vector<unsigned char> out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        int repeat = 1;
        if (text[i] == '*') {
            // For "*250 00" the space is found at 4, the count is the text between, 250, and i
            // moves to 5, where the byte starts. The count must be followed by exactly one space.
            size_t end = text.find(' ', i);
            repeat = std::stoi(text.substr(i + 1, end - i - 1));
            i = end + 1;
        }
        const unsigned v = static_cast<unsigned>(std::stoul(text.substr(i, 2), nullptr, 16));
        out.insert(out.end(), static_cast<size_t>(repeat), static_cast<unsigned char>(v));
        i += 2;
    }
    return out;
}

inline std::vector<unsigned char> bytesOf(const mutil::MByteBuffer& b)
{
    const unsigned char* p = b.getConstBuffer();
    // A null pointer becomes an empty vector, so no arithmetic is done on it.
    return p ? std::vector<unsigned char>(p, p + b.length()) : std::vector<unsigned char>();
}

inline std::string hexOf(const std::vector<unsigned char>& v)
{
    std::string s;
    // Room for a space, two digits and the terminator; an unsigned char never needs more than two
    // digits.
    char buf[4];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", v[i]);
        s += buf;
    }
    return s;
}

inline std::string hexOf(const mutil::MByteBuffer& b) { return hexOf(bytesOf(b)); }

// Normalised form of a hex text, so failures print both sides alike.
inline std::string hexNorm(const std::string& text) { return hexOf(hexBytes(text)); }

inline mutil::MByteBuffer bufferOf(const std::string& raw)
{
    // Takes the characters as they are, zeros included, since the length comes from the string;
    // bufferOfHex is the one that reads hex.
    return mutil::MByteBuffer(reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
}

inline mutil::MByteBuffer bufferOfHex(const std::string& text)
{
    const std::vector<unsigned char> v = hexBytes(text);
    return mutil::MByteBuffer(v.data(), static_cast<int>(v.size()));
}

struct ReceiptModelEntry {
    const char* name;
    std::shared_ptr<ModelInfo> model;
};

// One fresh instance of every receipt class (the registry's shared objects
// stay untouched).
inline std::vector<ReceiptModelEntry> allReceiptModels()
{
    // Several tests pair this list with their own tables by index, so a new model or another order
    // has to be carried into those tables as well.
    return {
        {"Orvel", std::make_shared<Model_Orvel>()},   {"OrvelII", std::make_shared<Model_OrvelII>()},
        {"Kesta", std::make_shared<Model_Kesta>()},   {"Lumo", std::make_shared<Model_Lumo>()},
        {"LumoII", std::make_shared<Model_LumoII>()}, {"Sarik", std::make_shared<Model_Sarik>()},
        {"Tevan", std::make_shared<Model_Tevan>()},
    };
}
