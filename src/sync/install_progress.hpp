#pragma once

#include <cstdint>
#include <string_view>

#include "core/reporter.hpp"

// What the player reads while an assembly installs: the stage, percent and
// text of each step, in the order they come. A text with "{}" slots is a
// format filled in where the report is made.
namespace tessary::sync::install_progress {

inline constexpr std::string_view kStage = "install";

// Opening: the busy mark is held, the folders are about to be made.
inline constexpr core::ProgressStep kPreparing{kStage, 3, "Готовим файлы профиля"};
// Planning: the game's version description and its parents are read...
inline constexpr core::ProgressStep kReadingVersion{kStage, 12, "Читаем метаданные версии Minecraft"};
// ...the assembly manifest's files are planned ({}: how many)...
inline constexpr core::ProgressStep kPlanning{kStage, 16, "Собираем план синхронизации: {} файлов"};
// ...and the game manifest is fetched.
inline constexpr core::ProgressStep kLoadingGameManifest{kStage, 24, "Загружаем игровой манифест"};

// Applying: the planned files ({}: how many) are brought into place, the
// percent moving from this step's to kApplyingUntil with the bytes.
inline constexpr core::ProgressStep kApplying{kStage, 32, "Применяем план синхронизации: {} файлов"};
inline constexpr std::uint8_t kApplyingUntil = 94;
// Each finished file: how many are done, of how many, how many are left, and its path.
inline constexpr std::string_view kFileMatched = "Обработано {}/{}; осталось {}. Последний совпавший файл: {}";
inline constexpr std::string_view kFileDownloaded = "Обработано {}/{}; осталось {}. Последний скачанный файл: {}";
inline constexpr std::string_view kSeedFileKept = "Обработано {}/{}; осталось {}. Seed-файл уже существует: {}";
// A download tried again: the attempt, of how many, and the file's path.
inline constexpr std::string_view kFileRetry = "Повторная попытка {}/{}: {}";

// Recording: the cleanup and the new sync state.
inline constexpr core::ProgressStep kRecording{kStage, 95, "Обновляем tracked-файлы и cleanup"};

// Finishing: the agent jar, then the final report: downloaded, reused,
// removed, the seconds taken and the agent's path...
inline constexpr core::ProgressStep kPreparingAgent{kStage, 97, "Подготавливаем javaagent"};
inline constexpr core::ProgressStep kReady{"ready", 100,
                                           "Скачано {}, переиспользовано {}, удалено {}, за {:.2f}s, javaagent: {}"};
// ...followed, when sources could not be read, by their names joined with ", ".
inline constexpr std::string_view kUnreadSources = ". Не удалось загрузить: {}; их файлы оставлены как были";
inline constexpr std::string_view kUnreadGameManifest = "игровой манифест";
inline constexpr std::string_view kUnreadOptionalMods = "список дополнительных модов";

}  // namespace tessary::sync::install_progress
