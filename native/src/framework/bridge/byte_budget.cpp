/*
 * Counts bytes under one mutex: holds add to used_ as they grow and subtract their total when
 * destroyed.
 */
#include "framework/bridge/byte_budget.hpp"

namespace halvoren::framework::bridge {

ByteBudget::Hold::~Hold() {
    std::lock_guard lock(budget_->mutex_);
    budget_->used_ -= held_;
}

bool ByteBudget::Hold::grow(std::size_t bytes) {
    std::lock_guard lock(budget_->mutex_);
    // Since used_ stays within limit_, this subtraction cannot wrap, while used_ + bytes could.
    if (bytes > budget_->limit_ - budget_->used_) return false;
    budget_->used_ += bytes;
    held_ += bytes;
    return true;
}

std::size_t ByteBudget::in_use() const {
    std::lock_guard lock(mutex_);
    return used_;
}

}  // namespace halvoren::framework::bridge
