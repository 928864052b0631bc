// The words of ALSA's element names as the mapping reads them (what an
// element stands for by its name, where neither a use case nor the tables
// of path_tables.h say), and the names the program sees: only the
// microphone in use has a name that begins with "Microphone".
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace platform::alsa {

// The same name, whatever the case.
bool Same(const std::string& a, const std::string& b);
bool AnyWord(const std::string& name, const std::function<bool(const std::string&)>& test);
bool HasWord(const std::string& name, const char* word);
// `name` has a word for a microphone ("Mic", "Mic2", "DMIC", "Digimic",
// "Microphone").
bool NamesMicrophone(const std::string& name);
// A microphone input by its name or by the tables' (path_tables.h).
bool IsMicrophoneInput(const std::string& name);
// Two names of one input: the same name, or the element and a selector
// option of one input of the tables ("Int Mic" and "IntMic").
bool SameInput(const std::string& a, const std::string& b);
bool IsAdcWord(const std::string& word);
// `name` without the words `drop` ("Mic Boost" without "Boost" is "Mic").
std::string Without(const std::string& name, std::initializer_list<const char*> drop);
bool IsBoostName(const std::string& name);
// A codec setting rather than a volume or a source.
bool IsSetting(const std::string& name);
// An element named as an output the machine plays through.
bool IsOutputName(const std::string& name);
bool IsHeadphoneName(const std::string& name);
// An element named as a recording input or converter.
bool IsCaptureName(const std::string& name);
// A microphone built into the machine.
bool IsInternalName(const std::string& name);
// The name the program sees for an element or item that is not the
// microphone in use.
std::string PlainName(const std::string& alsaName);
// The name of the microphone in use ("Internal Mic" is "Microphone
// (Internal)", "Mic2" is "Microphone 2").
std::string MicrophoneName(const std::string& alsaName);

}  // namespace platform::alsa
