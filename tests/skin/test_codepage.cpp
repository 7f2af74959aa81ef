// The code pages the description file is written in, held against the
// system's own converter (iconv on Linux, MultiByteToWideChar and
// WideCharToMultiByte on Windows): each character is written exactly when
// the code page has a byte for it, and every byte written reads back as the
// character it was written for.
#include "skin/codepage.h"

#include <QString>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <optional>

using namespace velloran;

namespace {

#ifdef Q_OS_WIN

// The one byte that Windows writes for the character in the code page, if
// it writes exactly one and no stand-in (best-fit letters refused).
std::optional<char> systemByte(int codePage, char32_t c)
{
    const wchar_t in = wchar_t(c);
    char out[8];
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(UINT(codePage), WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out, nullptr,
                                            &usedDefault);
    if (written != 1 || usedDefault)
        return std::nullopt;
    return out[0];
}

// The character Windows reads for one byte of the code page, if any.
std::optional<char32_t> systemChar(int codePage, char byte)
{
    wchar_t out[4];
    const int read = MultiByteToWideChar(UINT(codePage), MB_ERR_INVALID_CHARS, &byte, 1, out, 4);
    if (read != 1)
        return std::nullopt;
    return char32_t(out[0]);
}

#else

// The one byte that iconv writes for the character in the code page, if it
// writes exactly one.
std::optional<char> systemByte(int codePage, char32_t c)
{
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open(name.constData(), "UTF-32LE");
    if (cd == iconv_t(-1))
        return std::nullopt;
    char in[4] = {char(c & 0xff), char((c >> 8) & 0xff), char((c >> 16) & 0xff), char(c >> 24)};
    char out[8];
    char *inp = in, *outp = out;
    size_t inLeft = 4, outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || r > 0 || sizeof out - outLeft != 1)
        return std::nullopt; // none, an approximation, or more than one byte
    return out[0];
}

// The character iconv reads for one byte of the code page, if any.
std::optional<char32_t> systemChar(int codePage, char byte)
{
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.constData());
    if (cd == iconv_t(-1))
        return std::nullopt;
    char in[1] = {byte};
    unsigned char out[8];
    char *inp = in, *outp = reinterpret_cast<char *>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Some decoders hold a letter back for a combining mark that may follow.
    if (r != size_t(-1))
        r = iconv(cd, nullptr, nullptr, &outp, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || sizeof out - outLeft != 4)
        return std::nullopt;
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
}

#endif

// The one character Windows' tables have and the tables here, like iconv's,
// do not: 0xCA of Windows-1255, HEBREW POINT HOLAM HASER FOR VAV, which
// Windows added to the code page later. A name with it is refused, never
// written as another one.
bool onlyWindowsHas(int codePage, char32_t c)
{
    return codePage == 1255 && c == U'\u05BA';
}

class CodePages : public ::testing::TestWithParam<int>
{
};

TEST_P(CodePages, AgreeWithTheSystemsConverterOnEveryCharacter)
{
    const CodePage *page = CodePage::windows(GetParam());
    ASSERT_NE(page, nullptr);
    if (!systemByte(GetParam(), U'A'))
        GTEST_SKIP() << "the system's converter has no code page " << GetParam();
    int written = 0;
    for (char32_t c = 0x20; c < 0x3000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        const std::optional<QByteArray> ours = page->encode(text);
        const std::optional<char> theirs = systemByte(GetParam(), c);
        SCOPED_TRACE(uint(c));
        // What we write reads back as the character.
        if (ours) {
            ASSERT_EQ(ours->size(), 1);
            ASSERT_EQ(systemChar(GetParam(), ours->at(0)), c);
            ++written;
        }
        // What the converter writes for the character itself (not for one it
        // takes as the same, as it does with some combining marks), we write
        // too. Windows also gives the code page's unassigned bytes to the C1
        // control characters, which are not text and are not written.
        const bool control = c >= 0x80 && c < 0xA0;
        if (theirs && !control && !onlyWindowsHas(GetParam(), c) && systemChar(GetParam(), *theirs) == c) {
            ASSERT_TRUE(ours.has_value());
            ASSERT_EQ(*ours, QByteArray(1, *theirs));
        }
    }
    EXPECT_GT(written, 180);
    EXPECT_EQ(page->name(), QStringLiteral("Windows-%1").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Windows, CodePages, ::testing::Values(874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258));

TEST(CodePage, OnlyTheSingleByteAnsiCodePagesAreTables)
{
    EXPECT_EQ(CodePage::windows(932), nullptr);
    EXPECT_EQ(CodePage::windows(437), nullptr);
#ifdef Q_OS_WIN
    // The system's ANSI code page, through its table when it has one.
    if (const CodePage *table = CodePage::windows(int(GetACP())))
        EXPECT_EQ(&CodePage::system(), table);
    else
        EXPECT_EQ(CodePage::system().name(),
                  GetACP() == CP_UTF8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-%1").arg(GetACP()));
#else
    EXPECT_EQ(&CodePage::system(), CodePage::windows(1252));
#endif
}

} // namespace
