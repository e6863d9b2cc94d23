#pragma once
// What the files of the settling of killed deletes share about names and time: a name's bytes on
// disk kept on the stack, the system's word for an errno, a steady clock.

#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

namespace mdlCommon::settling::detail {

inline QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

inline qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A name's bytes on disk, as QFile::encodeName makes them, kept on the stack for a name of the
// usual length: a pass looks at tens of thousands of names.
class NativeName {
public:
    explicit NativeName(QStringView name)
    {
        // Most names are plain ASCII, which every system encoding writes as it is.
        if (size_t(name.size()) < sizeof m_small) {
            // Copied as it is checked, in one loop the compiler widens.
            const char16_t* from = name.utf16();
            const size_t size = size_t(name.size());
            char16_t high = 0, low = 0xffff;
            for (size_t i = 0; i < size; ++i) {
                high |= from[i];
                low = std::min(low, from[i]);
                m_small[i] = char(from[i]);
            }
            if (high < 0x80 && (size == 0 || low != 0)) {
                m_size = size;
                m_small[m_size] = 0;
                return;
            }
        }
        QStringEncoder encoder(QStringEncoder::System, QStringEncoder::Flag::Stateless);
        const qsizetype space = encoder.requiredSpace(name.size()) + 1;
        if (space > qsizetype(sizeof m_small)) {
            m_large.resize(size_t(space));
            m_data = m_large.data();
        }
        char* end = encoder.appendToBuffer(m_data, name);
        *end = 0;
        m_size = size_t(end - m_data);
    }
    NativeName(const NativeName&) = delete;
    NativeName& operator=(const NativeName&) = delete;
    std::string_view view() const { return {m_data, m_size}; }
    const char* c_str() const { return m_data; }

private:
    char m_small[512];
    std::string m_large;
    char* m_data = m_small;
    size_t m_size = 0;
};

} // namespace mdlCommon::settling::detail
