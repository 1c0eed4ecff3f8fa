#pragma once
// Facts about the program that several parts state: the Help menu and the AI
// requests both name the repository; the settings commands and the AI
// requests both know the providers and their default models.

#include <span>
#include <string_view>

namespace jottique {

// The address of the project's public source repository. The Help menu opens
// it, and requests to OpenRouter name it as their referring page.
inline constexpr std::string_view kRepositoryUrl = "https://github.com/torvek/jottique";

struct AiProvider {
  std::string_view id;             // "openai", as stored in the AI settings
  std::string_view name;           // "OpenAI", as the settings dialog shows it
  std::string_view default_model;  // sent when the settings name no model
};

// The selectable AI services, in the order the settings dialog lists them.
// Compiled in from config/providers.json, which the page imports as well.
std::span<const AiProvider> ai_providers();

// The default model of the provider `id`; empty for an unknown id.
std::string_view default_model_of(std::string_view id);

}  // namespace jottique
