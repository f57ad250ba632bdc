// Registers the chat and word filter components for scene documents.
#pragma once

namespace brisko {
void RegisterChatTypes();
}
