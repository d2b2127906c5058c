// The program's own exception family. Every EVelmor carries what the error
// dialog shows: the message (its caption), an explanation, the raising
// component's name, the method that found the problem, a count, a parameter
// value, and whether the details panel should be shown.
#pragma once

#include <stdexcept>
#include <string>

namespace velmor {

class EVelmor : public std::runtime_error {
public:
  EVelmor(const std::string& message, std::string explanation, std::string method = {},
          std::string raiser = {}, bool showDetails = false, long count = 0, std::string param = {})
      : std::runtime_error(message),
        explanation_(std::move(explanation)),
        method_(std::move(method)),
        raiser_(std::move(raiser)),
        param_(std::move(param)),
        count_(count),
        showDetails_(showDetails) {}

  const std::string& Explanation() const { return explanation_; }
  const std::string& Method() const { return method_; }
  const std::string& Raiser() const { return raiser_; }
  const std::string& Param() const { return param_; }
  long Count() const { return count_; }
  bool ShowDetails() const { return showDetails_; }
  // The class name shown as "Class:" in the details panel.
  virtual const char* ClassName() const { return "EVelmor"; }

private:
  std::string explanation_, method_, raiser_, param_;
  long count_;
  bool showDetails_;
};

class EDBTreeListError : public EVelmor {
public:
  using EVelmor::EVelmor;
  const char* ClassName() const override { return "EDBTreeListError"; }
};

// The folder tree and the store disagree.
class ETreeOutOfSynch : public EDBTreeListError {
public:
  explicit ETreeOutOfSynch(std::string method, std::string raiser = {})
      : EDBTreeListError("Database is not responding correctly",
                         "The database is not responding in a correct manner. Restart immediately",
                         std::move(method), std::move(raiser), true) {}
  const char* ClassName() const override { return "ETreeOutOfSynch"; }
};

// A folder the store must have is missing.
class ESupportFolderNotFound : public EDBTreeListError {
public:
  explicit ESupportFolderNotFound(std::string method, std::string raiser = {})
      : EDBTreeListError("Database is damaged", "The database appears to be damaged. Do a maintenance.",
                         std::move(method), std::move(raiser), true) {}
  const char* ClassName() const override { return "ESupportFolderNotFound"; }
};

// A failure of the store engine (open, read, write, schema). The text names
// what failed and the engine's reason; it never holds a key or a password.
class EStoreError : public EVelmor {
public:
  EStoreError(const std::string& message, std::string method = {}, int engineCode = 0)
      : EVelmor(message, "The database reported an error.", std::move(method), "Store"),
        engineCode_(engineCode) {}
  // The SQLite result code behind the error, 0 when none.
  int EngineCode() const { return engineCode_; }
  const char* ClassName() const override { return "EStoreError"; }

private:
  int engineCode_;
};

// None of the keys offered could read a store file: a wrong password, or the
// user cancelled the password prompt.
class EStoreWrongKey : public EStoreError {
public:
  explicit EStoreWrongKey(const std::string& file, std::string method = {})
      : EStoreError("The password does not open " + file, std::move(method)) {}
  const char* ClassName() const override { return "EStoreWrongKey"; }
};

// A text given to a numeric field is not a number.
class EConvertError : public EVelmor {
public:
  explicit EConvertError(const std::string& message)
      : EVelmor(message, "The value is not valid for this field.") {}
  const char* ClassName() const override { return "EConvertError"; }
};

}  // namespace velmor
