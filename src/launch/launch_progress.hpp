#pragma once

#include <cstdint>
#include <string_view>

#include "core/reporter.hpp"

// What the player reads while the game launches: the stage, percent and text
// of each step, in the order they come. A text with "{}" slots is a format
// filled in where the report is made.
namespace tessary::launch::launch_progress {

inline constexpr std::string_view kAuthStage = "auth";
inline constexpr std::string_view kStage = "launch";

// The sign-in.
inline constexpr core::ProgressStep kCheckingCredentials{kAuthStage, 6, "Проверка логина и пароля"};
// Another attempt: its number, of how many, and why the last one failed.
inline constexpr core::ProgressStep kSignInRetry{kAuthStage, 6, "Повторная попытка соединения ({} из {}): {}"};
// An attempt that failed: its number, of how many, and why.
inline constexpr core::ProgressStep kSignInFailed{kAuthStage, 8, "Ошибка авторизации на попытке {}/{}: {}"};
inline constexpr core::ProgressStep kSignedIn{kAuthStage, 14, "gml signin ok"};

// The game start.
inline constexpr core::ProgressStep kPreparingParameters{kStage, 22, "Подготавливаем параметры игры"};
inline constexpr core::ProgressStep kReadingVersion{kStage, 34, "Собираем версию Minecraft"};
// A Java runtime downloaded: its major version, the MiB received and the
// MiB in all ("?" while unknown). The percent stays at this step's while the
// size is unknown, else moves from kJavaDownloadFrom up kJavaDownloadSpan more.
inline constexpr core::ProgressStep kDownloadingJava{kStage, 40, "Загружаем Java {}: {} / {} МБ"};
inline constexpr std::uint8_t kJavaDownloadFrom = 35;
inline constexpr std::uint8_t kJavaDownloadSpan = 12;
inline constexpr core::ProgressStep kCheckingJava{kStage, 48, "Проверяем Java и authlib"};
inline constexpr core::ProgressStep kUnpackingNatives{kStage, 60, "Распаковываем native-библиотеки"};
inline constexpr core::ProgressStep kBuildingArguments{kStage, 76, "Собираем classpath и аргументы"};
inline constexpr core::ProgressStep kStarting{kStage, 92, "Запускаем Minecraft"};
inline constexpr core::ProgressStep kStarted{kStage, 100, "Minecraft запускается"};

}  // namespace tessary::launch::launch_progress
