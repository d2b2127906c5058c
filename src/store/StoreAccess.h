// Giving up the open store for work that needs it alone (the analysis and
// repair, the password change) and taking it back afterwards.
//
// Threads: GUI thread (the data module's Close and Open run there).
#pragma once

#include <string>

namespace velmor {

class TDBI;

// How the program around exclusive work gives up the store and takes it back.
class IStoreAccess {
public:
  virtual ~IStoreAccess() = default;
  // Stops background work and closes every connection of the program.
  virtual void Release() = 0;
  // Opens the store again after Release (nothing when Release found it
  // closed). Raises EVelmor when the store cannot be opened again.
  virtual void Restore() = 0;
};

// The data module as the program's store access: Close stops background
// work (its StopBackgroundWork hook raises the stop flag and waits) and
// closes every data thread; Restore opens it again when it was open.
class TDBIStoreAccess final : public IStoreAccess {
public:
  explicit TDBIStoreAccess(TDBI& dbi) : dbi_(dbi) {}
  void Release() override;
  void Restore() override;

private:
  TDBI& dbi_;
  std::string dir_;
  bool wasOpen_ = false;
};

}  // namespace velmor
