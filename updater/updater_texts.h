// The updater's own texts; the updater speaks Polish only.
#pragma once

#include <array>
#include <string_view>

namespace nerim::updater::text {

// Also the title of the about and error boxes. The window decodes these texts as UTF-8, so this
// file must stay in that encoding.
inline constexpr std::string_view kWindowTitle = "Orvane Nerim Update V1.0";
// Shown only until the first connection or disconnection; after that the caption switches between
// kDisconnect and kConnect.
inline constexpr std::string_view kConnectStart = "Polacz";
inline constexpr std::string_view kConnect = "Połącz";
inline constexpr std::string_view kDisconnect = "Rozłącz";
inline constexpr std::string_view kOpen = "Otwórz plik flsh";
inline constexpr std::string_view kUpdate = "Aktualizuj";
// Qt takes the pattern in parentheses as the filter, so translating the words must leave that part
// intact.
inline constexpr std::string_view kFileFilter = "Plik flsh (*.flsh)";
inline constexpr std::string_view kAboutEntry = "O programie Nerim2Update...";
inline constexpr std::string_view kAboutText = "Nerim2Update\nWersja 1.0";

inline constexpr std::string_view kTryingBootloader = "Próba uruchomienia bootloadera";
// The transport's own error text, if there is one, follows on a new line.
inline constexpr std::string_view kNotFound = "Nie znaleziono urządzenia Nerim\nUruchom bootloader";
// Logged one entry per line in this order, once the transport has opened. Adding a step means
// raising the array size too.
inline constexpr std::array<std::string_view, 4> kPowerCycle = {
    "Proszę:", "Odłącz zasilanie centrali", "Załóż zworkę PR", "Podłącz zasilanie centrali"};
inline constexpr std::string_view kConnected = "Jest połączenie";
// The trailing space matters, as the value is appended directly; the same holds for the other
// labels ending in a colon and a space.
inline constexpr std::string_view kBootVersion = "Wersja bootloadera: ";
inline constexpr std::string_view kProduct = "Produkt: ";
inline constexpr std::string_view kDisconnected = "Rozłączono";

// Logged for a cancelled file dialog too, then without a path and reason.
inline constexpr std::string_view kOpenFailed = "Problem z otwarciem pliku";
inline constexpr std::string_view kFileOpened = "Plik otwarty:";
inline constexpr std::string_view kFileVersion = "Wersja oprogramowania pliku: ";
inline constexpr std::string_view kOtherProduct = "Plik flsh dla innego urzadzenia!";
// For a file that matches the connected product but carries no version.
inline constexpr std::string_view kBadFile = "Nipoprawny plik flsh";

inline constexpr std::string_view kProgrammingStart = "Start programowania...";
inline constexpr std::string_view kDoNotPowerOff =
    "Proszę nie wyłączać zasilania ani nieodłączać kabla!!!";
inline constexpr std::string_view kProgrammingDone = "Programowanie zakończone";
// Followed by lowercase hex without prefix or padding, so 0x00ff appears as "ff"; kFileCrc uses
// the same form for easy comparison.
inline constexpr std::string_view kReceivedCrc = "Odebrano CRC: ";
inline constexpr std::string_view kFileCrc = "CRC pliku: ";
inline constexpr std::string_view kVerifyOk = "Weryfikacja pomyślna";
inline constexpr std::string_view kVerifyFailed = "Błąd weryfikacji";
inline constexpr std::string_view kRemoveJumper = "Proszę zdjąć zworkę PR, jeżeli została założona";
inline constexpr std::string_view kEnd = "Koniec";
// Used for a command of any kind that gets no answer, including the first connection attempt.
inline constexpr std::string_view kNoResponse = "Brak odpowiedzi. Sprawdź port COM lub kabel";

// By the product number of the boot information.
inline constexpr std::array<std::string_view, 10> kProductNames = {
    "Nieznany", "PellixGSM", "Inbox-8RN", "Relbox-8", "Kepa3", "Nerim2", "", "", "", ""};

}  // namespace nerim::updater::text
