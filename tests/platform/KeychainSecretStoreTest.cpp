#include "platform/qt/KeychainSecretStore.h"
#include "support/ScopedEnvironment.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace sw::test {
namespace {

// Without a session bus there is no keyring: the answer says so, on a later turn, and the
// program goes on (sync then reads the account file).
TEST(KeychainSecretStoreTest, WithoutASessionBusTheKeyringIsUnavailable)
{
    ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/stashwell-test-bus");
    environment.set("XDG_CURRENT_DESKTOP", "");
    environment.set("DESKTOP_SESSION", "");
    KeychainSecretStore keyring;
    QObject context;
    std::optional<SecretStore::Answer> answer;
    keyring.read(QStringLiteral("sync-passphrase"), &context,
                 [&](const SecretStore::Answer &a) { answer = a; });
    EXPECT_FALSE(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
    EXPECT_NE(answer->outcome, SecretStore::Outcome::Found);
    EXPECT_TRUE(answer->secret.isEmpty());
}

} // namespace
} // namespace sw::test
