#pragma once
// Names of the program's entries in the credential store and of its requests.
namespace orvane {

inline constexpr const char* kCredentialService = "Orvane Masaüstü";
inline constexpr const char* kSessionAccount = "cihaz-oturumu";
inline constexpr const char* kTrustAccount = "2fa-hatirla";
inline constexpr const char* kUserAgent = "Orvane-Desktop/1.0.50";
inline constexpr const char* kClientVersion = "1.0.50";

}  // namespace orvane
