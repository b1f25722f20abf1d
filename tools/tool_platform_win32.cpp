// The tool's operating-system needs on Windows: names in UTF-8, from the
// wide command line and to the wide calls, as the service API takes them.
#include "tool_platform.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The arguments' text and the pointers to it, kept for the whole run: the
// options point into them.
std::vector<std::string> utf8Arguments;
std::vector<char*> utf8Pointers;

// 0 when text holds a lone surrogate, which no UTF-8 spells (and so no
// name that the service API can open).
int ToUtf8(const wchar_t* text, std::string* out) {
    int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return 0;
    out->assign(size_t(size), '\0');  // with the NUL
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &(*out)[0], size, nullptr, nullptr) != size)
        return 0;
    out->pop_back();
    return 1;
}

// 0 when text is not UTF-8 (it names no file, as for the service API).
int ToWide(const char* text, std::wstring* out) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);  // with the NUL
    if (length <= 0) return 0;
    out->assign(size_t(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*out)[0], length) != length) return 0;
    out->pop_back();
    return 1;
}

}  // namespace

int ReadToolArguments(int* argc, char*** argv, char* error, size_t errorSize) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        snprintf(error, errorSize, "cannot read the command line (system error %lu)", GetLastError());
        return 0;
    }
    utf8Arguments.assign(size_t(count), std::string());
    int converted = 1;
    for (int i = 0; converted && i < count; i++) {
        converted = ToUtf8(wide[i], &utf8Arguments[size_t(i)]);
        if (!converted) snprintf(error, errorSize, "argument %d is not Unicode text: it holds a lone surrogate", i);
    }
    LocalFree(wide);
    if (!converted) return 0;
    utf8Pointers.clear();
    for (std::string& argument : utf8Arguments) utf8Pointers.push_back(&argument[0]);
    utf8Pointers.push_back(nullptr);
    *argc = count;
    *argv = utf8Pointers.data();
    return 1;
}

FILE* OpenFileToRead(const char* path) {
    std::wstring wide;
    return ToWide(path, &wide) ? _wfopen(wide.c_str(), L"rb") : nullptr;
}
