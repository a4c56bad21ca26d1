#pragma once
// The Network page: every node of the grid in a sortable table with names edited
// in place, and below it this computer's link (status, node, network settings).
// Its own Actions follows the table's selection, so node commands started here
// act on the selected rows only. Each settings control writes one option and
// applies it; a refresh from the options never writes back.
#include <QWidget>

#include "gui/model/model_filterednode.h"
#include "zu/app/app_context.h"

class QMenu;
class QTableView;

namespace Ui {
class NodeDBWidget;
}

namespace zu {

class Actions;
class NodeMenu;
class TableColumns;

class NodeDBWidget : public QWidget {
  Q_OBJECT

 public:
  explicit NodeDBWidget(QWidget* parent = nullptr);
  ~NodeDBWidget() override;

  void saveHeaderState();
  QTableView* table() const;
  Actions* actions() const { return m_actions; }
  NodeMenu* menu() const { return m_menu; }
  QMenu* columnsMenu() const;
  QMenu* cleanMenu() const;

 public Q_SLOTS:
  void populateOptions();
  void updateNetwork();
  void updateNodes();
  void updateCameras();
  void updateBandwidth();
  void updateTransfers();
  void enableNetwork(bool enable);
  void setSendDiscovery(bool send);
  void setIsLiveviewConsumer(bool consumer);
  void setNetworkPriorityMode(bool priority);
  void setNIC(const QString& address);
  void setPort(int port);
  void setMaxTransfers(int count);
  void setTransferSize(int megabytes);
  void setNodeTimeout(int seconds);
  void setDiscoveryMode(int index);
  void setMulticastGroup(const QString& group);
  void setNetworkMode(const QString& name);
  void setTransferMode(const QString& name);
  void updateSelection();

 private:
  appoptions_t& options();
  // Stores one option and applies the options when that changed it.
  template <class T>
  void store(T appoptions_t::*option, T value);

  Ui::NodeDBWidget* m_ui;
  FilteredNodeModel m_nodes;
  appcontext_t m_context{};
  Actions* m_actions = nullptr;
  NodeMenu* m_menu = nullptr;
  TableColumns* m_columns = nullptr;
};

}  // namespace zu
