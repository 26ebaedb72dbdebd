-- Sample databases for the demo: two that the tool lists and one it does not, tables of several engines,
-- a view, a view whose table is gone (CHECK answers it with error lines), and unusual names.
DROP DATABASE IF EXISTS belvorant;
DROP DATABASE IF EXISTS belvorant_loja;
DROP DATABASE IF EXISTS outro_sistema;
CREATE DATABASE belvorant CHARACTER SET utf8mb4;
CREATE DATABASE belvorant_loja CHARACTER SET utf8mb4;
CREATE DATABASE outro_sistema CHARACTER SET utf8mb4;

USE belvorant;
CREATE TABLE clientes (id INT PRIMARY KEY AUTO_INCREMENT, nome VARCHAR(80)) ENGINE=InnoDB;
CREATE TABLE pedidos (id INT PRIMARY KEY AUTO_INCREMENT, cliente INT, total DECIMAL(10,2)) ENGINE=InnoDB;
CREATE TABLE historico (id INT PRIMARY KEY AUTO_INCREMENT, evento VARCHAR(120)) ENGINE=MyISAM;
CREATE TABLE sessoes (id INT PRIMARY KEY AUTO_INCREMENT, token CHAR(32)) ENGINE=Aria;
CREATE TABLE `configuração` (chave VARCHAR(40) PRIMARY KEY, valor TEXT) ENGINE=InnoDB;
CREATE TABLE `nota``fiscal` (id INT PRIMARY KEY) ENGINE=MyISAM;
INSERT INTO clientes (nome) VALUES ('Ana'), ('Bruno'), ('Célia');
INSERT INTO pedidos (cliente, total) VALUES (1, 10.50), (2, 99.90), (3, 7.25);
INSERT INTO historico (evento) VALUES ('criado'), ('alterado');
INSERT INTO sessoes (token) VALUES (MD5('a')), (MD5('b'));
INSERT INTO `configuração` VALUES ('versão', '3.2');
CREATE VIEW resumo_pedidos AS SELECT cliente, SUM(total) AS total FROM pedidos GROUP BY cliente;
CREATE TABLE rascunho (id INT) ENGINE=InnoDB;
CREATE VIEW relatorio_antigo AS SELECT id FROM rascunho;
DROP TABLE rascunho;

USE belvorant_loja;
CREATE TABLE produtos (id INT PRIMARY KEY AUTO_INCREMENT, descricao VARCHAR(120), preco DECIMAL(10,2)) ENGINE=InnoDB;
CREATE TABLE estoque (produto INT PRIMARY KEY, quantidade INT) ENGINE=Aria;
CREATE TABLE log_vendas (id INT PRIMARY KEY AUTO_INCREMENT, linha TEXT) ENGINE=MyISAM;
INSERT INTO produtos (descricao, preco) VALUES ('Caneta', 2.50), ('Caderno', 15.00);
INSERT INTO estoque VALUES (1, 100), (2, 40);

USE outro_sistema;
CREATE TABLE nao_listada (id INT) ENGINE=InnoDB;
