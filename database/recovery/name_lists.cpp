// The names a pass asks of a folder's listing, and which of them the listing held.

#include "database/recovery/folder_detail.h"
#include "database/recovery/record_folder.h"

#include <functional>

namespace mdlCommon::settling {

using detail::NativeName;

// Packs the asked names into one buffer and tells, by hash, whether a folder's listing held each.
// assign() builds the table and its filter; held() and setHeld() both go through slotOf() to a
// slot, whose low half leads to the name's flag. Until assign() has run, every name counts as not
// asked.
void NameList::reserve(size_t names, size_t bytes)
{
    m_ends.reserve(names);
    m_bytes.reserve(bytes);
}

void NameList::add(QStringView name)
{
    m_bytes += NativeName(name).view();
    m_ends.push_back(m_bytes.size());
}

void ListedNames::assign(NameList names)
{
    m_names = std::move(names);
    // A power of two, so that masking a hash gives a slot, and at least twice the names: 8 names
    // get 16 slots, 9 get 32. At least half the slots stay empty, so each probe meets one and
    // ends.
    size_t size = 16;
    while (size < 2 * m_names.size())
        size *= 2;
    m_slots.assign(size, 0);
    m_bits.assign(size / 8, 0);
    m_held.assign(m_names.size(), false);
    for (size_t i = 0; i < m_names.size(); ++i) {
        const std::uint64_t hash = std::hash<std::string_view>()(m_names[i]);
        if (slotOf(m_names[i], hash) >= 0)
            continue;   // given twice
        size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot])
            slot = (slot + 1) & (m_slots.size() - 1);
        m_slots[slot] = (hash & ~std::uint64_t(0xffffffff)) | (i + 1);
        m_bits[filterWord(hash)] |= filterBits(hash);
    }
}

std::ptrdiff_t ListedNames::slotOf(std::string_view name, std::uint64_t hash) const
{
    if (m_slots.empty())
        return -1;
    // A clear bit proves the name was not added; set bits may come from other names, so the table
    // decides then.
    if ((m_bits[filterWord(hash)] & filterBits(hash)) != filterBits(hash))
        return -1;
    const std::uint64_t mask = m_slots.size() - 1, tag = hash & ~std::uint64_t(0xffffffff);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        if (!entry)
            return -1;
        if ((entry & ~std::uint64_t(0xffffffff)) == tag && m_names[(entry & 0xffffffff) - 1] == name)
            return std::ptrdiff_t(slot);
    }
}

std::optional<bool> ListedNames::held(std::string_view name) const
{
    const std::ptrdiff_t slot = slotOf(name, std::hash<std::string_view>()(name));
    if (slot < 0)
        return std::nullopt;
    return m_held[(m_slots[size_t(slot)] & 0xffffffff) - 1];
}

void ListedNames::setHeld(std::string_view name, bool held)
{
    if (const std::ptrdiff_t slot = slotOf(name, std::hash<std::string_view>()(name)); slot >= 0)
        m_held[(m_slots[size_t(slot)] & 0xffffffff) - 1] = held;
}

} // namespace mdlCommon::settling
