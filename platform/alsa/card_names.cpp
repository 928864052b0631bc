#include "platform/alsa/card_names.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "platform/alsa/path_tables.h"

namespace platform::alsa {
namespace {

std::vector<std::string> Words(const std::string& name) {
  std::istringstream in(name);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool InList(const std::string& word, const std::vector<std::string>& list) {
  const std::string lower = Lower(word);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return Lower(entry) == lower; });
}

// `word` is `stem` with nothing or digits after it ("Mic", "MIC2").
bool StemWithNumber(const std::string& word, const std::string& stem) {
  const std::string lower = Lower(word);
  if (lower.compare(0, stem.size(), stem) != 0) return false;
  return std::all_of(lower.begin() + static_cast<std::ptrdiff_t>(stem.size()), lower.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool AnyStem(const std::string& word, const std::vector<std::string>& stems) {
  return std::any_of(stems.begin(), stems.end(),
                     [&](const std::string& stem) { return StemWithNumber(word, stem); });
}

bool IsMicWord(const std::string& word) {
  return AnyStem(word, ElementWords().microphoneStems) ||
         InList(word, ElementWords().microphoneWords);
}

bool AnyWordIn(const std::string& name, const std::vector<std::string>& list) {
  return AnyWord(name, [&](const std::string& w) { return InList(w, list); });
}

}  // namespace

bool Same(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

bool AnyWord(const std::string& name, const std::function<bool(const std::string&)>& test) {
  const std::vector<std::string> words = Words(name);
  return std::any_of(words.begin(), words.end(), test);
}

bool HasWord(const std::string& name, const char* word) {
  return AnyWord(name, [&](const std::string& w) { return Lower(w) == word; });
}

bool NamesMicrophone(const std::string& name) { return AnyWord(name, IsMicWord); }

// A microphone input by its name or by the tables' (path_tables.h).
bool IsMicrophoneInput(const std::string& name) {
  return NamesMicrophone(name) || InputNamed(name) != nullptr;
}

// Two names of one input: the same name, or the element and a selector
// option of one input of the tables ("Int Mic" and "IntMic").
bool SameInput(const std::string& a, const std::string& b) {
  if (Same(a, b)) return true;
  const MicrophoneInput* input = InputNamed(a);
  return input != nullptr && input == InputNamed(b);
}

bool IsAdcWord(const std::string& word) {
  const std::string lower = Lower(word);
  const std::vector<std::string>& prefixes = ElementWords().converterPrefixes;
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
    return lower.compare(0, prefix.size(), prefix) == 0;
  });
}

// `name` without the words `drop` ("Mic Boost" without "Boost" is "Mic").
std::string Without(const std::string& name, std::initializer_list<const char*> drop) {
  std::string rest;
  for (const std::string& word : Words(name)) {
    if (std::any_of(drop.begin(), drop.end(), [&](const char* d) { return Same(word, d); })) {
      continue;
    }
    rest += (rest.empty() ? "" : " ") + word;
  }
  return rest;
}

bool IsBoostName(const std::string& name) { return HasWord(name, "boost"); }

// A codec setting rather than a volume or a source (the tables' setting
// words, parts and names).
bool IsSetting(const std::string& name) {
  const NameWords& words = ElementWords();
  if (InList(name, words.settingNames)) return true;
  return AnyWord(name, [&](const std::string& word) {
    const std::string lower = Lower(word);
    return InList(word, words.settingWords) ||
           std::any_of(
               words.settingParts.begin(), words.settingParts.end(),
               [&](const std::string& part) { return lower.find(part) != std::string::npos; });
  });
}

// An element named as an output the machine plays through: it has every
// word of one of the tables' output word sets.
bool IsOutputName(const std::string& name) {
  if (NamesMicrophone(name)) return false;
  const std::vector<std::vector<std::string>>& sets = ElementWords().outputWordSets;
  return std::any_of(sets.begin(), sets.end(), [&](const std::vector<std::string>& set) {
    return std::all_of(set.begin(), set.end(),
                       [&](const std::string& word) { return AnyWordIn(name, {word}); });
  });
}

bool IsHeadphoneName(const std::string& name) {
  return !NamesMicrophone(name) && AnyWordIn(name, ElementWords().headphoneWords);
}

// An element named as a recording input or converter: a microphone, an ADC
// ("ADC", "ADCL", "ADC1") or a PGA.
bool IsCaptureName(const std::string& name) {
  return NamesMicrophone(name) || AnyWordIn(name, ElementWords().captureWords) ||
         AnyWord(name, IsAdcWord);
}

bool IsInternalName(const std::string& name) {
  if (const MicrophoneInput* input = InputNamed(name); input != nullptr && input->internal) {
    return true;
  }
  return AnyWord(name, [](const std::string& w) {
    return InList(w, ElementWords().internalWords) || AnyStem(w, ElementWords().internalStems);
  });
}

// The name the program sees for an element or item that is not the
// microphone in use: "Mic" spelled out, except as the first word, so that
// only the microphone in use has a name that begins with "Microphone".
std::string PlainName(const std::string& alsaName) {
  std::string result;
  const std::vector<std::string> words = Words(alsaName);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!result.empty()) result += ' ';
    result += i > 0 && words[i] == "Mic" ? "Microphone" : words[i];
  }
  return result;
}

// The name of the microphone in use: "Microphone", its number and what
// the rest of the name says of it ("Internal Mic" is "Microphone
// (Internal)", "Mic2" is "Microphone 2").
std::string MicrophoneName(const std::string& alsaName) {
  bool micWord = false;
  std::string number;
  std::string rest;
  for (const std::string& word : Words(alsaName)) {
    if (IsMicWord(word) && !micWord) {
      micWord = true;
      const auto digit = std::find_if(word.begin(), word.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      });
      number.assign(digit, word.end());
      continue;
    }
    if (!rest.empty()) rest += ' ';
    rest += Same(word, "Int") ? "Internal" : word;
  }
  std::string result = "Microphone";
  if (!number.empty()) result += " " + number;
  if (!rest.empty()) result += " (" + rest + ")";
  return result;
}

}  // namespace platform::alsa
