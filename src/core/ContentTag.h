/*
 * Defines the content tags, their text forms and a set of them packed into one byte. An
 * enumerator's position picks its bit in the set, while allContentTags decides the order in which
 * names are looked up and listed.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sw {

// Kinds of content found in a text, in their listing order.
enum class ContentTag : std::uint8_t { Color, Email, Phone, Code, Json, Address };

// A new enumerator must be added here too, or its name is neither parsed nor listed.
inline constexpr ContentTag allContentTags[] = {ContentTag::Color, ContentTag::Email,
                                                ContentTag::Phone, ContentTag::Code,
                                                ContentTag::Json,  ContentTag::Address};

QString contentTagString(ContentTag tag);
std::optional<ContentTag> contentTagFromString(const QString &text);

// A set of tags as a bit mask; iteration follows the listing order.
class ContentTags
{
public:
    constexpr ContentTags() = default;
    constexpr ContentTags(std::initializer_list<ContentTag> tags)
    {
        for (auto t : tags)
            insert(t);
    }

    constexpr void insert(ContentTag tag) { m_bits |= bit(tag); }
    constexpr void remove(ContentTag tag) { m_bits &= ~bit(tag); }
    constexpr bool contains(ContentTag tag) const { return m_bits & bit(tag); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr int size() const { return __builtin_popcount(m_bits); }
    constexpr std::uint8_t bits() const { return m_bits; }
    QStringList toStrings() const;

    friend constexpr bool operator==(ContentTags a, ContentTags b) { return a.m_bits == b.m_bits; }

private:
    // Code is 3, so its bit is 1 << 3 = 8; a ninth tag would not fit in the byte.
    static constexpr std::uint8_t bit(ContentTag tag) { return std::uint8_t(1u << unsigned(tag)); }
    std::uint8_t m_bits = 0;
};

} // namespace sw
