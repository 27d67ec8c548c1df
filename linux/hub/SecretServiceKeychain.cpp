/*
 * Keeps keychain items in the Secret Service through synchronous calls, which block the calling
 * thread until the service answers or the call fails. open() connects, checks the default
 * collection and gives a keychain only when that collection is usable, while connect() leaves the
 * check out. Reading, deleting and storing share one schema and build their attributes from the
 * query, so an item is found again by the same three strings. GLib objects and errors are released
 * by hand in many places, so a new early return must free what it holds.
 */
#include "linux/hub/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <string>

#include "base/Log.h"

namespace voltaro {
namespace {

const Logger kLog("PairingStore");

const SecretSchema& schema() {
  static const SecretSchema instance = [] {
    // Zeroing the struct matters: the first attribute without a name ends the list.
    SecretSchema s{};
    // With no flags set, libsecret matches the schema name as well as the attributes. Changing the
    // name or an attribute key would leave items already stored impossible to find.
    s.name = "app.voltaro.Keychain";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"class", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return instance;
}

struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The table borrows the query's strings; it must not outlive the query.
Attributes attributesOf(const KeychainQuery& query) {
  // Created without destroy functions, so dropping the table frees neither keys nor values. The
  // const casts below only satisfy GLib's pointer type.
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("class"), const_cast<char*>(query.itemClass.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(query.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(query.account.c_str()));
  return table;
}

// Maps a failed call to a keychain status and logs why; frees the error.
std::int32_t failure(const char* action, GError* error) {
  // Stands for every error not singled out below. Error codes repeat between domains, so a code
  // means something only together with its domain.
  std::int32_t status = kKeychainInternalError;
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    status = kKeychainAuthFailed;
  } else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
    status = kKeychainItemNotFound;
  } else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
    status = kKeychainNotAvailable;
  }
  kLog.error("Couldn't %{public}s the Secret Service item: %{public}s", action, error->message);
  g_error_free(error);
  return status;
}

}  // namespace

// Owns one reference to the service. g_clear_object accepts null, so an empty holder can be
// destroyed too.
struct SecretServiceKeychain::Service {
  SecretService* service = nullptr;
  ~Service() { g_clear_object(&service); }
};

SecretServiceKeychain::SecretServiceKeychain(std::unique_ptr<Service> service) : service_(std::move(service)) {}
// Defined here because Service is complete at this point; the unique_ptr could not delete an
// incomplete type.
SecretServiceKeychain::~SecretServiceKeychain() = default;

namespace {

// Opening a session makes the service answer a call, not only exist on the bus.
SecretService* connectService(std::string& failure) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) failure = error != nullptr ? error->message : "no answer";
  if (error != nullptr) g_error_free(error);
  return service;
}

}  // namespace

// Says only that the service answered. The default collection may still be missing or locked, in
// which case later calls can fail.
std::unique_ptr<SecretServiceKeychain> SecretServiceKeychain::connect() {
  std::string failure;
  SecretService* service = connectService(failure);
  if (service == nullptr) return nullptr;
  auto wrapped = std::make_unique<Service>();
  wrapped->service = service;
  return std::unique_ptr<SecretServiceKeychain>(new SecretServiceKeychain(std::move(wrapped)));
}

SecretServiceKeychain::Opened SecretServiceKeychain::open() {
  std::string failure;
  SecretService* service = connectService(failure);
  if (service == nullptr) return {nullptr, {SecretServiceState::absent, failure}};
  auto wrapped = std::make_unique<Service>();
  wrapped->service = service;
  std::unique_ptr<SecretServiceKeychain> keychain(new SecretServiceKeychain(std::move(wrapped)));
  SecretServiceCheck check = keychain->checkDefaultCollection();
  // Drops the connection but keeps the check, so the caller gets a null keychain together with the
  // reason.
  if (check.state != SecretServiceState::usable) keychain.reset();
  return {std::move(keychain), std::move(check)};
}

SecretServiceCheck SecretServiceKeychain::checkDefaultCollection() {
  GError* error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(service_->service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  // Null without an error means that no collection has the default alias; the detail is then
  // empty. A failed call ends up in the same state, with its message as the detail.
  if (collection == nullptr) {
    SecretServiceCheck check{SecretServiceState::noDefaultCollection, error != nullptr ? error->message : ""};
    if (error != nullptr) g_error_free(error);
    return check;
  }
  const bool locked = secret_collection_get_locked(collection);
  // Service and collection are D-Bus proxies underneath.
  const std::string path = g_dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(collection));
  // The path was copied into a string first, because the proxy owns the original and may go away
  // here.
  g_object_unref(collection);
  if (!locked) return {SecretServiceState::usable, ""};

  // Unlock asks the service directly: libsecret's own unlock would run the prompt.
  GDBusProxy* proxy = reinterpret_cast<GDBusProxy*>(service_->service);
  // The "^ao" format expects an array of paths ended by null.
  const gchar* paths[] = {path.c_str(), nullptr};
  GVariant* reply = g_dbus_proxy_call_sync(proxy, "Unlock", g_variant_new("(^ao)", paths), G_DBUS_CALL_FLAGS_NONE, -1,
                                           nullptr, &error);
  if (reply == nullptr) {
    SecretServiceCheck check{SecretServiceState::locked, error != nullptr ? error->message : ""};
    if (error != nullptr) g_error_free(error);
    return check;
  }
  GVariantIter* unlocked = nullptr;
  const gchar* prompt = nullptr;
  // The iterator is newly allocated and must be freed, while the prompt path is borrowed from the
  // reply. The reply may therefore be released only after the prompt has been dealt with.
  g_variant_get(reply, "(ao&o)", &unlocked, &prompt);
  // Unlocked counts only if our own path is in the returned list. A reply of our path with prompt
  // "/" gives usable; an empty list with a prompt path gives locked.
  bool opened = false;
  const gchar* each = nullptr;
  while (g_variant_iter_loop(unlocked, "&o", &each)) opened = opened || path == each;
  g_variant_iter_free(unlocked);
  // The path "/" means that no prompt is needed. Any other prompt is dismissed without being
  // shown, and the outcome of that call is ignored because the list has already decided the state.
  if (prompt != nullptr && std::string_view(prompt) != "/") {
    GVariant* dismissed = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
                                                      prompt, "org.freedesktop.Secret.Prompt", "Dismiss", nullptr,
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (dismissed != nullptr) g_variant_unref(dismissed);
  }
  g_variant_unref(reply);
  return {opened ? SecretServiceState::usable : SecretServiceState::locked, ""};
}

KeychainResult SecretServiceKeychain::copyMatching(const KeychainQuery& query) {
  const Attributes attributes = attributesOf(query);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(service_->service, &schema(), attributes.get(), nullptr, &error);
  // The error comes first because the lookup returns null both when it fails and when nothing
  // matches.
  if (error != nullptr) return {failure("read", error), std::nullopt};
  if (value == nullptr) return {kKeychainItemNotFound, std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied by length, so zero bytes within the data survive, and before the unref, since the value
  // owns the buffer.
  std::vector<std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes),
                                 reinterpret_cast<const std::uint8_t*>(bytes) + length);
  secret_value_unref(value);
  return {kKeychainSuccess, std::move(data)};
}

std::int32_t SecretServiceKeychain::deleteItem(const KeychainQuery& query) {
  const Attributes attributes = attributesOf(query);
  GError* error = nullptr;
  const gboolean removed = secret_service_clear_sync(service_->service, &schema(), attributes.get(), nullptr, &error);
  if (error != nullptr) return failure("delete", error);
  // False without an error means that there was nothing to remove.
  return removed ? kKeychainSuccess : kKeychainItemNotFound;
}

std::int32_t SecretServiceKeychain::add(const KeychainQuery& query, std::span<const std::uint8_t> data) {
  const Attributes attributes = attributesOf(query);
  // The explicit length lets the data hold zero bytes, and the value keeps its own copy of them.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                        "application/octet-stream");
  // Only a title for people in keyring tools: service "a" with account "b" shows as "a (b)".
  // Lookups go by the attributes instead.
  const std::string label = query.service + " (" + query.account + ")";
  GError* error = nullptr;
  // Storing under attributes that already exist replaces that item, so unlike FileKeychain::add()
  // this reports no duplicate.
  const gboolean stored = secret_service_store_sync(service_->service, &schema(), attributes.get(),
                                                    SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
  // Released before the result is examined, so both the failing and the successful return are
  // covered.
  secret_value_unref(value);
  if (error != nullptr) return failure("save", error);
  return stored ? kKeychainSuccess : kKeychainInternalError;
}

}  // namespace voltaro
