// The part every Firebird dataset shares: a prepared statement on the connection's attachment,
// its run in the right transaction, and a forward cursor over the result read through the
// TDataSet readers. Rows are fetched one at a time as Next() goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pooler/firebird/fb_param.h"
#include "wire/dataset.h"

namespace quitandeiro {

class TFbConnection;

class TFbDataSet : public TDataSet {
 public:
  explicit TFbDataSet(TFbConnection* connection = nullptr);
  ~TFbDataSet() override;
  TFbDataSet(const TFbDataSet&) = delete;
  TFbDataSet& operator=(const TFbDataSet&) = delete;

  TFbConnection* Connection() const { return connection_; }
  void SetConnection(TFbConnection* connection);

  // True from a successful open until Close, also once past the last record.
  bool Active() const;
  // Ends the cursor and commits the dataset's own (auto-commit) transaction. The prepared
  // statement and the field definitions stay.
  void Close();
  // Rows the last statement inserted, updated or deleted.
  std::int64_t RowsAffected() const;

  const std::vector<TFieldDef>& Fields() const override;
  bool Eof() const override;
  void Next() override;
  bool IsNull(int field) const override;
  std::int64_t AsLargeInt(int field) const override;
  bool AsBoolean(int field) const override;
  double AsFloat(int field) const override;
  double AsDateTime(int field) const override;
  std::string AsString(int field) const override;
  std::string_view AsBytes(int field) const override;

 protected:
  struct TShape {
    std::string name;  // output columns only
    TFieldType type = ftUnknown;
    int size = 0;
    int precision = 0;
    int scale = 0;
  };

  // Prepares the text (positional "?" markers) unless it is the prepared one already.
  void PrepareSql(const std::string& sql);
  bool Prepared() const;
  // Gives the prepared statement back to the attachment's cache.
  void Unprepare();
  std::vector<TShape> InputShapes() const;
  std::vector<TShape> OutputShapes() const;

  // Runs the statement with one value per marker (nullptr: null). With `keep_rows`, a SELECT
  // opens the cursor and a statement with output values (EXECUTE PROCEDURE, RETURNING) keeps
  // its one row; without, the statement runs as a command.
  void Execute(const std::string& sql, const std::vector<const TFbParam*>& inputs, bool keep_rows);

 public:
  struct TState;  // the statement, transaction and cursor of a run; private to the implementation

 private:
  friend class TFbConnection;
  // Close and Unprepare, swallowing failures; the attachment is going back to the pool.
  void ReleaseAttachment() noexcept;
  bool ReadsInConnectionTransaction() const;

  TFbConnection* connection_ = nullptr;
  std::unique_ptr<TState> s_;
};

}  // namespace quitandeiro
