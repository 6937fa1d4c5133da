/*
 * Emulates drives with password security behind a DriveSecurityProtocol. AddDrives registers a
 * machine step, so at each boot InstallDrives builds a fresh DriveSet from the profiles, loads
 * stored passwords over it, locks the drives that have a user password and installs the protocol.
 * The password functions reach the set through This and ask Refusal or ChangeRefusal before
 * comparing a password, so a refused command costs no try. Password changes go to a non-volatile
 * variable through Store, while the lock and the try count last only for the boot.
 */
#include "platform/host/drives/drive_security.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/components/crypto/pbkdf2.h"
#include "platform/components/crypto/sha256.h"
#include "platform/host/boot.h"
#include "uefi/platform/drive_security_protocol.h"

namespace host {
namespace {

constexpr char16_t kStateName[] = u"DriveSecurity";
constexpr UINT32 kStateAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr size_t kSaltSize = 16;
constexpr size_t kVerifierSize = 32;

// One password as the drive keeps it.
struct Verifier {
  bool set = false;
  std::array<uint8_t, kSaltSize> salt{};
  std::array<uint8_t, kVerifierSize> hash{};
};
// Stored form of one drive: a flags byte (1: user set, 2: master set), then
// the user and the master salt and verifier.
constexpr size_t kStoredDriveSize = 1 + 2 * (kSaltSize + kVerifierSize);

struct Drive {
  DriveProfile profile;
  Verifier user;
  Verifier master;
  uint8_t triesLeft = 0;
  bool locked = false;
};

struct DriveSet {
  Boot *boot = nullptr;
  std::vector<Drive> drives;
};

// The interface and its drives; This points at Protocol.
struct DriveInterface {
  DriveSecurityProtocol Protocol;
  DriveSet *Set;
};
// SetOf casts the protocol pointer back to DriveInterface, which needs Protocol at offset 0.
static_assert(offsetof(DriveInterface, Protocol) == 0);

// Keeps both objects alive until the boot ends: the installed protocol is a raw pointer into
// interface, and interface points at set.
struct BootDrives {
  std::unique_ptr<DriveSet> set;
  std::unique_ptr<DriveInterface> interface;
};

DriveSet &SetOf(DriveSecurityProtocol *This) { return *reinterpret_cast<DriveInterface *>(This)->Set; }

void RandomBytes(uint8_t *out, size_t size) {
  // getrandom may return fewer bytes than asked for or be interrupted, so the loop goes on after
  // the bytes already filled.
  for (size_t done = 0; done < size;) {
    ssize_t got = getrandom(out + done, size - done, 0);
    if (got > 0) done += static_cast<size_t>(got);
  }
}

// Reads exactly kDrivePasswordSize bytes, so a caller must pass a full buffer even for a short
// password.
std::array<uint8_t, kVerifierSize> Derive(const uint8_t *password, const std::array<uint8_t, kSaltSize> &salt) {
  std::array<uint8_t, kVerifierSize> hash{};
  platform::Pbkdf2HmacSha256(password, kDrivePasswordSize, salt.data(), salt.size(), kDriveVerifierIterations,
                             hash.data(), hash.size());
  return hash;
}

// Draws a fresh salt each time, so the same password set twice is stored differently. With a null
// password the hash itself is random: the drive counts as having a password, but nobody knows one
// that matches.
Verifier NewVerifier(const uint8_t *password) {
  Verifier v;
  v.set = true;
  RandomBytes(v.salt.data(), v.salt.size());
  if (password != nullptr) {
    v.hash = Derive(password, v.salt);
  } else {
    RandomBytes(v.hash.data(), v.hash.size());  // a password not known here
  }
  return v;
}

bool Matches(const Verifier &v, const uint8_t *password) {
  // An unset verifier matches nothing, so an absent master password cannot open a drive.
  if (!v.set || password == nullptr) return false;
  std::array<uint8_t, kVerifierSize> hash = Derive(password, v.salt);
  bool same = platform::ConstantTimeEqual(hash.data(), v.hash.data(), hash.size());
  platform::SecureZero(hash.data(), hash.size());
  return same;
}

// Unset passwords are written too, so each drive takes 1 + 2 * (16 + 32) = 97 bytes and two drives
// take 1 + 2 * 97 = 195.
void Store(DriveSet &set) {
  std::vector<uint8_t> bytes;
  bytes.push_back(static_cast<uint8_t>(set.drives.size()));
  for (const Drive &d : set.drives) {
    bytes.push_back(static_cast<uint8_t>((d.user.set ? 1 : 0) | (d.master.set ? 2 : 0)));
    for (const Verifier *v : {&d.user, &d.master}) {
      bytes.insert(bytes.end(), v->salt.begin(), v->salt.end());
      bytes.insert(bytes.end(), v->hash.begin(), v->hash.end());
    }
  }
  set.boot->RuntimeServices()->SetVariable(kStateName, &kDriveSecurityStateGuid, kStateAttributes, bytes.size(),
                                           bytes.data());
}

// The stored passwords, when the store describes as many drives.
bool Load(DriveSet &set) {
  const Variable *v = set.boot->GetMachine().Variables().Find(kStateName, kDriveSecurityStateGuid);
  // Checked before any drive is touched, so a false return leaves the set as it was. Once the
  // number of drives changes, the old record no longer fits and is ignored.
  if (v == nullptr || v->data.size() != 1 + set.drives.size() * kStoredDriveSize || v->data[0] != set.drives.size()) {
    return false;
  }
  const uint8_t *p = v->data.data() + 1;
  for (Drive &d : set.drives) {
    uint8_t flags = *p++;
    for (Verifier *ver : {&d.user, &d.master}) {
      std::copy(p, p + kSaltSize, ver->salt.begin());
      std::copy(p + kSaltSize, p + kSaltSize + kVerifierSize, ver->hash.begin());
      p += kSaltSize + kVerifierSize;
    }
    d.user.set = (flags & 1) != 0;
    d.master.set = (flags & 2) != 0;
  }
  return true;
}

Drive *Find(DriveSecurityProtocol *This, UINTN index) {
  if (This == nullptr) return nullptr;
  DriveSet &set = SetOf(This);
  return index < set.drives.size() ? &set.drives[index] : nullptr;
}

// Why a password command cannot run now, or EFI_SUCCESS.
EFI_STATUS Refusal(const Drive &d) {
  if (!d.profile.securitySupported) return EFI_UNSUPPORTED;
  // With no tries left even the right password is refused, until InstallDrives sets the count
  // again at a later boot.
  if (d.triesLeft == 0) return EFI_SECURITY_VIOLATION;
  return EFI_SUCCESS;
}

// Why a change cannot be made now, or EFI_SUCCESS.
EFI_STATUS ChangeRefusal(const Drive &d) {
  EFI_STATUS refusal = Refusal(d);
  if (EFI_ERROR(refusal)) return refusal;
  // Unlock asks Refusal instead of this function, so a frozen drive can still be unlocked.
  if (d.profile.frozen || d.locked) return EFI_WRITE_PROTECTED;
  return EFI_SUCCESS;
}

// The wrong password that uses up the last try still gets EFI_ACCESS_DENIED; the next password
// command gets EFI_SECURITY_VIOLATION. A right password does not give tries back.
EFI_STATUS WrongTry(Drive &d) {
  if (d.triesLeft > 0) --d.triesLeft;
  return EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI GetDriveInfo(DriveSecurityProtocol *This, UINTN Index, DriveSecurityInfo *Info) {
  if (This == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  Drive *d = Find(This, Index);
  if (d == nullptr) return EFI_NOT_FOUND;
  std::memset(Info, 0, sizeof(*Info));
  for (size_t i = 0; i < d->profile.model.size() && i < kDriveModelChars; ++i) {
    // Going through unsigned char avoids sign extension where char is signed: 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    Info->Model[i] = static_cast<CHAR16>(static_cast<unsigned char>(d->profile.model[i]));
  }
  if (d->profile.securitySupported) {
    Info->State = kDriveSecuritySupported;
    if (d->user.set) Info->State |= kDriveSecurityEnabled;
    if (d->master.set) Info->State |= kDriveMasterPasswordSet;
    if (d->locked) Info->State |= kDriveSecurityLocked;
    if (d->profile.frozen) Info->State |= kDriveSecurityFrozen;
    if (d->triesLeft == 0) Info->State |= kDriveSecurityTriesExpired;
    Info->TriesLeft = d->triesLeft;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetPassword(DriveSecurityProtocol *This, UINTN Index, UINT8 Which, const UINT8 *OldPassword,
                              const UINT8 *NewPassword) {
  Drive *d = Find(This, Index);
  if (d == nullptr) return This == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
  if (NewPassword == nullptr || (Which != kDriveUserPassword && Which != kDriveMasterPassword)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS refusal = ChangeRefusal(*d);
  if (EFI_ERROR(refusal)) return refusal;
  Verifier &target = Which == kDriveUserPassword ? d->user : d->master;
  // An unset password needs no old one. When it is set, only that same password is accepted: the
  // master does not authorise a change of the user password, and a null OldPassword counts as a
  // wrong try.
  if (target.set && !Matches(target, OldPassword)) return WrongTry(*d);
  target = NewVerifier(NewPassword);
  Store(SetOf(This));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DisablePassword(DriveSecurityProtocol *This, UINTN Index, const UINT8 *Password) {
  Drive *d = Find(This, Index);
  if (d == nullptr) return This == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
  if (Password == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS refusal = ChangeRefusal(*d);
  if (EFI_ERROR(refusal)) return refusal;
  if (!d->user.set) return EFI_NOT_STARTED;
  if (!Matches(d->user, Password) && !Matches(d->master, Password)) return WrongTry(*d);
  // Clears only the user password; a master password stays set.
  d->user = Verifier{};
  Store(SetOf(This));
  return EFI_SUCCESS;
}

// Counts one erase of drive Index in kDriveErasuresName (kept across
// resets: the drive's data is gone for good).
void RecordErase(DriveSet &set, UINTN index) {
  std::vector<uint8_t> counts(set.drives.size() * 4, 0);
  const Variable *v = set.boot->GetMachine().Variables().Find(kDriveErasuresName, kDriveSecurityStateGuid);
  // A record of another size, left by another number of drives, is dropped and counting restarts
  // at zero. Each count takes 4 bytes, so drive 1 is at bytes 4 to 7.
  if (v != nullptr && v->data.size() == counts.size()) counts = v->data;
  uint32_t n = 0;
  std::memcpy(&n, counts.data() + index * 4, 4);
  ++n;
  std::memcpy(counts.data() + index * 4, &n, 4);
  set.boot->RuntimeServices()->SetVariable(kDriveErasuresName, &kDriveSecurityStateGuid, kStateAttributes,
                                           counts.size(), counts.data());
}

// An erase asks what disabling Diskward asks (the User or Master password,
// a drive it may change) and leaves the drive as disabling does.
EFI_STATUS EFIAPI SecureErase(DriveSecurityProtocol *This, UINTN Index, const UINT8 *Password) {
  EFI_STATUS status = DisablePassword(This, Index, Password);
  if (!EFI_ERROR(status)) RecordErase(SetOf(This), Index);
  return status;
}

EFI_STATUS EFIAPI Unlock(DriveSecurityProtocol *This, UINTN Index, const UINT8 *Password) {
  Drive *d = Find(This, Index);
  if (d == nullptr) return This == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
  if (Password == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS refusal = Refusal(*d);
  if (EFI_ERROR(refusal)) return refusal;
  if (!d->locked) return EFI_NOT_STARTED;
  if (!Matches(d->user, Password) && !Matches(d->master, Password)) return WrongTry(*d);
  // Changes memory only: the user password stays set, so the next boot locks the drive again.
  d->locked = false;
  return EFI_SUCCESS;
}

void InstallDrives(Boot &boot, const std::vector<DriveProfile> &profiles) {
  auto set = std::make_unique<DriveSet>();
  set->boot = &boot;
  for (const DriveProfile &p : profiles) {
    Drive d;
    d.profile = p;
    d.triesLeft = std::min<uint8_t>(p.tries, kDriveTriesPerStart);
    set->drives.push_back(d);
  }
  if (!Load(*set)) {
    for (Drive &d : set->drives) {
      // The profile's password flags matter only while no stored record fits.
      if (d.profile.securitySupported && d.profile.userPasswordSet) d.user = NewVerifier(nullptr);
      if (d.profile.securitySupported && d.profile.masterPasswordSet) d.master = NewVerifier(nullptr);
    }
    // Stored at the first change: a drive that never changed needs nothing
    // of the NV store (and a new machine's first start writes it once).
  }
  // Must come after the passwords are loaded or made up, since it reads user.set. A master
  // password alone does not lock a drive.
  for (Drive &d : set->drives) d.locked = d.user.set;  // power-on
  auto interface = std::make_unique<DriveInterface>();
  // Filled by position. DisablePassword, Unlock and SecureErase share a signature, so the compiler
  // would not notice two of them swapped.
  interface->Protocol = {GetDriveInfo, SetPassword, DisablePassword, Unlock, SecureErase};
  interface->Set = set.get();
  DriveSecurityProtocol *protocol = &interface->Protocol;
  BootDrives &kept = boot.State<BootDrives>();
  kept.set = std::move(set);
  kept.interface = std::move(interface);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = boot.BootServices()->InstallProtocolInterface(&handle, &kDriveSecurityProtocolGuid,
                                                                    EFI_NATIVE_INTERFACE, protocol);
  if (EFI_ERROR(status)) boot.RecordError("drive security protocol not installed: status " + std::to_string(status));
}

}  // namespace

void AddDrives(Machine &machine, std::vector<DriveProfile> drives) {
  if (drives.empty()) return;
  // The step holds its own copy of the profiles, because it runs again at every boot, long after
  // the caller's list may be gone.
  machine.AddSetupStep("drives", [drives](Boot &boot) { InstallDrives(boot, drives); });
}

}  // namespace host
