// The networked part of a template or scene document: the same objects, keeping only the
// network identities and networked behaviours. A load client builds its objects from it,
// so its messages line up with the game's (same behaviours, same order) without the
// physics, rendering and character set-up of the real objects.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace brisko::bots {

/// A template document (one root object) reduced to its networked components. Nested
/// template references are expanded from templatesDir first.
nlohmann::json SkeletonOfTemplate(const nlohmann::json& doc, const std::filesystem::path& templatesDir);
/// A scene document reduced to its objects that hold a network identity (with their
/// children), each reduced as a template is.
nlohmann::json SkeletonOfScene(const nlohmann::json& doc, const std::filesystem::path& templatesDir);
/// Whether a registered component type is networked (NetworkIdentity or a NetworkBehaviour).
bool IsNetworkType(const std::string& typeName);

}  // namespace brisko::bots
