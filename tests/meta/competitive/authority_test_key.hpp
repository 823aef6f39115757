#pragma once
// A stand-in for the online authority: the throw-away RSA-2048 key of the
// ticket authority signs season manifests over the text the client verifies,
// and a trust store pinned to its public half checks them as the client does.
#include <gtest/gtest.h>

#include <string>

#include "core/base64_standard.hpp"
#include "core/digest.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "net/online/server_trust_store.hpp"
#include "tests/server/ticket_authority.hpp"

namespace qv::test {

class AuthorityTestKey {
public:
    AuthorityTestKey() {
        const std::string pem = _authority.public_key_pem();
        const Json loaded = trust_store.load_pinned_public_key(pem, Digest::sha256_hex(ServerTrustStore::normalised_pem(pem)));
        EXPECT_EQ(loaded.value("loaded", false), true) << loaded.dump();
    }

    // A local QA manifest re-issued as the authority would sign it.
    Json authority_manifest(Json manifest) const {
        manifest["signature_kind"] = "rsa_pkcs1_sha256";
        manifest["manifest_id"] = "authority_" + std::to_string(manifest.value("revision", 0));
        manifest.erase("server_signature");
        manifest["server_signature"] = Base64Standard::encode(_authority.sign_bytes(SeasonManifest::signing_text(manifest)));
        return manifest;
    }

    ServerTrustStore trust_store;

private:
    TicketAuthority _authority;
};

}  // namespace qv::test
