// A stand-in for the Discord desktop client on Windows, for the tests of the
// Windows build: it serves \\.\pipe\discord-ipc-0, takes one client, answers
// the handshake with READY and every command with a reply carrying its nonce,
// and appends each frame it receives to the file named by its argument as a
// line "<opcode> <payload>". It ends when the client goes or after the seconds
// of its second argument (60 when not given).
//   tessary-discord-pipe-peer.exe <frames file> [seconds]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace {

bool read_exact(HANDLE pipe, char* out, DWORD size) {
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, out, size, &got, nullptr) || got == 0) return false;
    out += got;
    size -= got;
  }
  return true;
}

bool write_frame(HANDLE pipe, std::uint32_t opcode, const std::string& payload) {
  std::string bytes(8, '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>((opcode >> (8 * i)) & 0xff);
    bytes[4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
  }
  bytes += payload;
  DWORD written = 0;
  return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessary-discord-pipe-peer <frames file> [seconds]\n");
    return 2;
  }
  const DWORD seconds = argc > 2 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)) : 60;
  FILE* frames = std::fopen(argv[1], "ab");
  if (frames == nullptr) return 2;

  HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\discord-ipc-0", PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "discord-pipe-peer: cannot serve the pipe (error %lu)\n", GetLastError());
    return 1;
  }
  std::fprintf(frames, "listening\n");
  std::fflush(frames);

  // Waits for the client with the time limit.
  OVERLAPPED connecting{};
  connecting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ConnectNamedPipe(pipe, &connecting)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
      if (WaitForSingleObject(connecting.hEvent, seconds * 1000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "discord-pipe-peer: no client came within %lu s\n", seconds);
        return 1;
      }
    } else if (error != ERROR_PIPE_CONNECTED) {
      std::fprintf(stderr, "discord-pipe-peer: connect failed (error %lu)\n", error);
      return 1;
    }
  }
  // The rest reads blocking; a watchdog ends the peer at its time limit.
  CreateThread(
      nullptr, 0,
      [](LPVOID limit) -> DWORD {
        Sleep(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(limit)) * 1000);
        std::fprintf(stderr, "discord-pipe-peer: the client stayed past the time limit\n");
        ExitProcess(1);
      },
      reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(seconds)), 0, nullptr);

  for (;;) {
    char header[8];
    if (!read_exact(pipe, header, sizeof header)) break;
    std::uint32_t opcode = 0;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      opcode |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
      length |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[4 + i])) << (8 * i);
    }
    if (length > (1u << 20)) break;
    std::string payload(length, '\0');
    if (length > 0 && !read_exact(pipe, payload.data(), length)) break;
    std::fprintf(frames, "%u %s\n", opcode, payload.c_str());
    std::fflush(frames);

    if (opcode == 0) {
      write_frame(pipe, 1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
    } else if (opcode == 1) {
      std::string reply = R"({"cmd":"SET_ACTIVITY","nonce":)";
      const auto value = tessary::json::parse(payload);
      const tessary::json::Value* nonce = value ? value->get("nonce") : nullptr;
      reply += nonce != nullptr ? tessary::json::to_compact(*nonce) : "null";
      reply += R"(,"data":{}})";
      write_frame(pipe, 1, reply);
    } else if (opcode == 2) {
      break;
    } else if (opcode == 3) {
      write_frame(pipe, 4, payload);
    }
  }
  std::fprintf(frames, "closed\n");
  std::fclose(frames);
  CloseHandle(pipe);
  return 0;
}
