// The node of the singly linked lists that own individuals: the member and the next node.
// Nodes live on the run's heap; the list that holds a node owns it and its member.
#pragma once

namespace support {

template <class T>
struct ListNode {
  T* Item;
  ListNode* Next;  // nullptr at the tail
};

}  // namespace support
