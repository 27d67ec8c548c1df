/*
 * Exports an org.freedesktop.Application object, asks the bus for the bundle identifier as a name
 * and turns the answer into a role. As primary, incoming calls pass through the adaptor to the
 * callbacks of SessionInstance, which are looked up at each call. As secondary, activatePrimary()
 * sends the platform data to the owner. Both sides derive the object path from the identifier, so
 * they agree on it without asking.
 */
#include "linux/app/SessionInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace voltaro {

constexpr int kActivateTimeoutMilliseconds = 10000;
constexpr const char* kApplicationInterface = "org.freedesktop.Application";

// The one action the application offers to the desktop.
constexpr const char* kSettingsAction = "settings";

// org.freedesktop.Application on the instance's object.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  ApplicationAdaptor(QObject* parent, SessionInstance& instance) : QDBusAbstractAdaptor(parent), instance_(instance) {}

 public Q_SLOTS:
  // QtDBus builds the bus method from the slot's name and parameter types, here Activate(a{sv}),
  // so renaming a slot or changing its parameters changes the interface callers see.
  void Activate(const QVariantMap& platformData) {
    if (instance_.onActivate) instance_.onActivate(platformData);
  }
  // The application takes no files: opening any shows it.
  void Open(const QStringList&, const QVariantMap& platformData) { Activate(platformData); }
  void ActivateAction(const QString& name, const QVariantList&, const QVariantMap& platformData) {
    if (name == kSettingsAction && instance_.onSettingsRequested) instance_.onSettingsRequested(platformData);
  }

 private:
  // Not owned: the instance holds the object that is this adaptor's parent.
  SessionInstance& instance_;
};

// For example, "org.example.my-app" becomes "/org/example/my_app". Distinct identifiers can share
// a path, as "a-b" and "a_b" do.
std::string applicationObjectPath(std::string_view bundleIdentifier) {
  std::string path = "/";
  for (const char c : bundleIdentifier) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    path += c == '.' ? '/' : plain ? c : '_';
  }
  return path;
}

QVariantMap launchPlatformData(const char* activationToken, const char* desktopStartupId) {
  QVariantMap data;
  if (activationToken && *activationToken) data.insert("activation-token", QString::fromUtf8(activationToken));
  if (desktopStartupId && *desktopStartupId) data.insert("desktop-startup-id", QString::fromUtf8(desktopStartupId));
  return data;
}

std::string activationTokenOf(const QVariantMap& platformData) {
  const QVariant token = platformData.value("activation-token");
  // A missing key gives an invalid variant, and a value of another type, such as a number, is not
  // converted; both give an empty string.
  return token.typeId() == QMetaType::QString ? token.toString().toStdString() : std::string();
}

// path_ is computed from the member, since the parameter has been moved from by then. This relies
// on bundleIdentifier_ being declared before path_.
SessionInstance::SessionInstance(const QDBusConnection& bus, std::string bundleIdentifier)
    : bus_(bus),
      bundleIdentifier_(std::move(bundleIdentifier)),
      path_(QString::fromStdString(applicationObjectPath(bundleIdentifier_))) {}

SessionInstance::~SessionInstance() {
  // object_ is set only while the path is registered, so this withdraws nothing that was not
  // exported.
  if (object_) bus_.unregisterObject(path_);
}

InstanceRole SessionInstance::claim() {
  if (!bus_.isConnected()) return InstanceRole::alone;
  // Exported before the name is ours, so a launch that sees the name finds
  // the interface behind it.
  object_ = std::make_unique<QObject>();
  // Owned by its parent object_, and it has to be attached before registerObject exports the
  // object's adaptors.
  new ApplicationAdaptor(object_.get(), *this);
  if (!bus_.registerObject(path_, object_.get())) object_.reset();
  // Without queueing, a taken name is answered at once instead of being handed over when its owner
  // leaves.
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
      QString::fromStdString(bundleIdentifier_), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  // An invalid reply means the request itself failed, so it counts as alone rather than as proof
  // of another owner.
  const InstanceRole role = !reply.isValid() ? InstanceRole::alone
                            : reply.value() == QDBusConnectionInterface::ServiceRegistered ? InstanceRole::primary
                                                                                            : InstanceRole::secondary;
  if (role != InstanceRole::primary && object_) {
    bus_.unregisterObject(path_);
    object_.reset();
  }
  return role;
}

Status SessionInstance::activatePrimary(const QVariantMap& platformData) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(bundleIdentifier_), path_,
                                                     kApplicationInterface, "Activate");
  call << platformData;
  // Events go on while waiting, so an owner in this same process can answer.
  const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, kActivateTimeoutMilliseconds);
  // A timeout also arrives as an error message, so after 10 seconds without an answer this gives a
  // failure too.
  if (reply.type() == QDBusMessage::ErrorMessage) return Status::failure(reply.errorMessage().toStdString());
  return Status::success();
}

}  // namespace voltaro

#include "SessionInstance.moc"
