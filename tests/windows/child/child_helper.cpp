// A small program that the Windows process tests start: it does what its
// arguments say, in order.
//   args            prints each of its arguments on a line of standard output
//   given-args      prints each argument it was started with, on a line of
//                   standard output (a scripted copy's own command line)
//   err TEXT        writes TEXT and a line feed to standard error
//   out-bytes N     writes N bytes "x" to standard output
//   out-hex HEX     writes the bytes that HEX (two hexadecimal digits a
//                   byte) stands for to standard output
//   both-bytes N    writes N bytes "o" to standard output and N bytes "e" to
//                   standard error, in turns of 4 KiB
//   cwd             prints its current folder
//   handle H        exits with 3 when handle value H (decimal) is open in it
//   sleep MS        sleeps
//   spawn-sleeper   starts itself with "sleep 60000" and waits for it
//   spawn-tied FILE starts itself through the platform as a child that ends
//                   with its starter, with "pid-to FILE sleep 60000"
//   pid-to FILE     writes its process id to FILE
//   exit N          exits with code N (decimal, or 0x... for hexadecimal)
//   platform-exit N prepares its streams as every program of ours does,
//                   writes "bye" to standard error and ends with code N
//                   through the platform, with an exit handler that must
//                   not run
// Copied under another name (java.exe, say), it first does the operations
// that the file of that name with ".ops" in place of ".exe" holds, one word
// a line, and then ignores its own arguments: so a test can make a program
// that answers any command line the same way.
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/process_exit.hpp"
#include "platform/process_io.hpp"
#include "platform/windows/wide_text.hpp"

// Writes the text as UTF-8 and a line feed.
void put_line(std::FILE* stream, const wchar_t* text) {
  char line[4096];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, line, sizeof line, nullptr, nullptr);
  std::fwrite(line, 1, n > 0 ? static_cast<std::size_t>(n - 1) : 0, stream);
  std::fputs("\n", stream);
}

// The operations of a copy that has an operations file beside it; none for
// child-helper.exe itself.
std::vector<std::wstring> scripted_operations() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  if (path.size() < 4 || path.ends_with(L"child-helper.exe")) return {};
  std::ifstream in(std::filesystem::path(path.substr(0, path.size() - 4) + L".ops"), std::ios::binary);
  std::vector<std::wstring> words{L""};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::wstring word(line.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), word.data(),
                                           static_cast<int>(word.size()));
    word.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    words.push_back(word);
  }
  return words.size() > 1 ? words : std::vector<std::wstring>{};
}

int main() {
  // The arguments as the system hands them, in UTF-16.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 125;
  wchar_t** const given = argv;
  const int given_count = argc;
  std::vector<std::wstring> scripted = scripted_operations();
  std::vector<wchar_t*> words;
  if (!scripted.empty()) {
    for (std::wstring& word : scripted) words.push_back(word.data());
    argv = words.data();
    argc = static_cast<int>(words.size());
  }
  // Line feeds as they are written, without a carriage return put before them.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  for (int i = 1; i < argc; ++i) {
    const std::wstring op = argv[i];
    const wchar_t* next = i + 1 < argc ? argv[i + 1] : L"";
    if (op == L"args") {
      for (int j = 1; j < argc; ++j) put_line(stdout, argv[j]);
    } else if (op == L"given-args") {
      for (int j = 1; j < given_count; ++j) put_line(stdout, given[j]);
    } else if (op == L"err") {
      put_line(stderr, next);
      ++i;
    } else if (op == L"out-bytes") {
      const std::string bytes(static_cast<std::size_t>(std::wcstoul(next, nullptr, 10)), 'x');
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      ++i;
    } else if (op == L"out-hex") {
      std::string bytes;
      for (const wchar_t* at = next; at[0] != L'\0' && at[1] != L'\0'; at += 2) {
        const wchar_t pair[3] = {at[0], at[1], L'\0'};
        bytes.push_back(static_cast<char>(std::wcstoul(pair, nullptr, 16)));
      }
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      ++i;
    } else if (op == L"both-bytes") {
      std::size_t left = static_cast<std::size_t>(std::wcstoul(next, nullptr, 10));
      const std::string out(4096, 'o');
      const std::string err(4096, 'e');
      while (left > 0) {
        const std::size_t n = left < 4096 ? left : 4096;
        std::fwrite(out.data(), 1, n, stdout);
        std::fwrite(err.data(), 1, n, stderr);
        left -= n;
      }
      ++i;
    } else if (op == L"cwd") {
      wchar_t dir[MAX_PATH];
      GetCurrentDirectoryW(MAX_PATH, dir);
      put_line(stdout, dir);
    } else if (op == L"handle") {
      DWORD flags = 0;
      const auto value = static_cast<std::uintptr_t>(std::wcstoull(next, nullptr, 10));
      if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) return 3;
      ++i;
    } else if (op == L"sleep") {
      std::fflush(stdout);
      Sleep(static_cast<DWORD>(std::wcstoul(next, nullptr, 10)));
      ++i;
    } else if (op == L"spawn-sleeper") {
      wchar_t self[MAX_PATH];
      GetModuleFileNameW(nullptr, self, MAX_PATH);
      std::wstring line = L"\"" + std::wstring(self) + L"\" sleep 60000";
      STARTUPINFOW startup{};
      startup.cb = sizeof(startup);
      PROCESS_INFORMATION info{};
      if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return 4;
      std::fprintf(stdout, "%lu\n", info.dwProcessId);
      std::fflush(stdout);
      WaitForSingleObject(info.hProcess, INFINITE);
    } else if (op == L"spawn-tied") {
      wchar_t self[MAX_PATH];
      GetModuleFileNameW(nullptr, self, MAX_PATH);
      tessary::platform::ProcessCommand tied{
          tessary::platform::windows_io::from_wide(self),
          {"pid-to", tessary::platform::windows_io::from_wide(next), "sleep", "60000"},
          true};
      auto child = tessary::platform::spawn_detached(tied);
      if (!child) return 5;
      // Kept while this process lives.
      child->release();
      ++i;
    } else if (op == L"pid-to") {
      std::ofstream(std::filesystem::path(next)) << GetCurrentProcessId() << "\n";
      ++i;
    } else if (op == L"platform-exit") {
      tessary::platform::prepare_process_io();
      std::atexit([] { std::fputs("exit handler ran\n", stdout); });
      std::fputs("flushed\n", stdout);
      tessary::platform::write_to_stderr("bye\n");
      tessary::platform::exit_process(static_cast<int>(std::wcstoul(next, nullptr, 0)));
    } else if (op == L"exit") {
      std::fflush(stdout);
      return static_cast<int>(std::wcstoul(next, nullptr, 0));
    }
  }
  return 0;
}
